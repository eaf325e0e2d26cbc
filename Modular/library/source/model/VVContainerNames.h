/// The names the container's files share. Private to the library.
#pragma once

#include "VVSymbol.h"

struct VVContainerNames {
    VVSymbol description{"description"};
    VVSymbol service{"service"};
    VVSymbol rename{"Rename"};
    VVSymbol aliasRemove{"AliasRemove"};
    VVSymbol writeAsText{"WriteAsText"};
    VVSymbol returnedValue{"returnedValue"};
    VVSymbol objectRename{"ObjectRename"};
    VVSymbol viewer{"Viewer"};
};

const VVContainerNames& vvContainerNames();
