/// The names the explorer's files share that the predefined symbols lack,
/// and the parts of the explorer that those files hand each other.
#pragma once

#include <memory>

#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace VVExplorerNames {

inline const VVSymbol& output() {
    static const VVSymbol sSymbol("output");
    return sSymbol;
}
inline const VVSymbol& update() {
    static const VVSymbol sSymbol("update");
    return sSymbol;
}
inline const VVSymbol& sort() {
    static const VVSymbol sSymbol("sort");
    return sSymbol;
}
inline const VVSymbol& depth() {
    static const VVSymbol sSymbol("depth");
    return sSymbol;
}
inline const VVSymbol& filterList() {
    static const VVSymbol sSymbol("filterList");
    return sSymbol;
}
inline const VVSymbol& Explore() {
    static const VVSymbol sSymbol("Explore");
    return sSymbol;
}
inline const VVSymbol& Select() {
    static const VVSymbol sSymbol("Select");
    return sSymbol;
}
inline const VVSymbol& SelectAll() {
    static const VVSymbol sSymbol("SelectAll");
    return sSymbol;
}
inline const VVSymbol& SelectNone() {
    static const VVSymbol sSymbol("SelectNone");
    return sSymbol;
}
inline const VVSymbol& SelectionClear() {
    static const VVSymbol sSymbol("SelectionClear");
    return sSymbol;
}
inline const VVSymbol& FilterSet() {
    static const VVSymbol sSymbol("FilterSet");
    return sSymbol;
}
inline const VVSymbol& FilterRemove() {
    static const VVSymbol sSymbol("FilterRemove");
    return sSymbol;
}
inline const VVSymbol& FilterInfo() {
    static const VVSymbol sSymbol("FilterInfo");
    return sSymbol;
}
inline const VVSymbol& callbackClass() {
    static const VVSymbol sSymbol("callback");
    return sSymbol;
}

} // namespace VVExplorerNames

/// What a message or a notification of the explorer decided to send, sent
/// once the explorer's lock is released.
struct VVExplorerOutgoing {
    std::shared_ptr<VVValue> result; ///< the list for the value callback, or null
    VVObject valueCallback;
    bool hasReport = false;
    VVValue report; ///< the selection flags for the selection callback
    VVObject selectionCallback;
    bool refreshHandlers = false; ///< tell every explorer on the selection
};

/// True when name gives a selection ("none" and the empty symbol do not).
inline bool VVExplorerNamesSelection(VVSymbol name) {
    return name != kVVSymEmpty && name != kVVSym_none;
}
