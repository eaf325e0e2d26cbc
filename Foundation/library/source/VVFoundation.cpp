#include "VVFoundation.h"

// Never destroyed: a host may still read the path while it unloads us.
VVString& VVFoundationBinaryPath = *new VVString;

void VVFoundationShutdown() {}
