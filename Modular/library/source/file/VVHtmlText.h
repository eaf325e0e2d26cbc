// Text written into HTML pages (the model reference page and its data cells).
#pragma once

#include <string_view>

#include "VVString.h"

/// Appends text to out with the characters that HTML gives a meaning (& < > " ')
/// written as entities, so text taken from the namespace cannot make markup.
void VVAppendHtmlEscaped(VVString& out, std::string_view text);
