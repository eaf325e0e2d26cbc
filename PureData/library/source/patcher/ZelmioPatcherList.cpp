#include <cstring>
#include <unordered_set>

#include "VVAddress.h"
#include "VVString.h"
#include "VVValue.h"
#include "ZelmioPatcher.h"
#include "g_canvas.h"

namespace {

/// The address a level's name gives: "voice.0" is "voice" (a name whose
/// first "0" follows a "." loses every ".0"), any other name stays whole.
VVAddress levelAddress(VVSymbol name) {
    const char* const text = name.c_str();
    const char* const zero = std::strchr(text, '0');
    if (zero != nullptr && zero != text && zero[-1] == '.') {
        VVString cleaned;
        VVAddress::parseInstanceZero(text, cleaned);
        return VVAddress(cleaned);
    }
    return VVAddress(text);
}

/// Inserts at the front of list one [level, patcher] value for address and
/// for each of its parents, so "a/b" gives a before b.
void fillList(VVList& list, VVAddress address, void* patcher) {
    for (; address != kVVAdrsEmpty; address = address.getParent()) {
        if (list.insert(0, VVValue(address.getNameInstance(), patcher)) != kVVErrNone)
            return;
    }
}

} // namespace

void zelmio_subscriber_get_patcher_list(t_eobj* object, VVList& list) {
    if (object == nullptr)
        return;
    // A shared patcher may lie anywhere; a patcher met twice would walk the
    // same levels again without end, so the walk stops there.
    std::unordered_set<t_glist*> walked;
    t_glist* canvas = object->o_canvas;
    while (canvas != nullptr) {
        t_glist* patcher = nullptr;
        VVSymbol context, className, name;
        (void)zelmio_patcher_get_info(canvas, &patcher, context, className, name); // every level counts
        if (patcher == nullptr || !walked.insert(patcher).second)
            return;
        fillList(list, levelAddress(name), patcher);
        canvas = patcher->gl_owner;
    }
}
