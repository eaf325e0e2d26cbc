/// The names the container's files share. Private to the library.
#pragma once

#include "VVSymbol.h"

struct VVContainerNames {
    VVSymbol rename{"Rename"};
    VVSymbol aliasRemove{"AliasRemove"};
    VVSymbol writeAsText{"WriteAsText"};
    VVSymbol objectRename{"ObjectRename"};
};

const VVContainerNames& vvContainerNames();
