#include "ZelmioKit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "ZelmioConsole.h"
#include "ZelmioLiveObjects.h"
#include "ZelmioPdThread.h"
#include "g_canvas.h"
#include "m_imp.h"

namespace {

/// The kit objects alive now, each with its serial number. Never destroyed:
/// Pd may free objects while the process exits, after static destructors
/// would have run.
struct LiveObjects {
    using Table = std::unordered_map<const void*, std::uint64_t>;
    std::mutex mutex;
    Table objects;
    std::uint64_t lastSerial = 0; ///< serials start at 1: 0 means "not live"
    /// The entry Pd's thread found last (most questions ask about the object
    /// asked before: an external's own deliveries); Pd's thread only, and
    /// cleared before its object is forgotten. Entries do not move while
    /// they are in the table.
    const Table::value_type* lastFound = nullptr;
};

[[gnu::always_inline]] inline LiveObjects& liveObjects() {
    static auto* sLive = new LiveObjects;
    return *sLive;
}

/// False when the table cannot grow.
bool rememberLive(const void* object) noexcept {
    LiveObjects& live = liveObjects();
    std::scoped_lock lock(live.mutex);
    try {
        live.objects.emplace(object, ++live.lastSerial);
        return true;
    } catch (...) {
        return false;
    }
}

bool forgetLive(const void* object) {
    LiveObjects& live = liveObjects();
    std::scoped_lock lock(live.mutex);
    if (live.lastFound != nullptr && live.lastFound->first == object)
        live.lastFound = nullptr;
    return live.objects.erase(object) != 0;
}

std::uint64_t serialIn(const LiveObjects& live, const void* object) {
    const auto found = live.objects.find(object);
    return found == live.objects.end() ? std::uint64_t{0} : found->second;
}

t_eattr_row* findAttribute(const t_eclass* c, const t_symbol* name) {
    for (long i = 0; i < c->c_nattr; ++i)
        if (c->c_attrs[i].name == name)
            return &c->c_attrs[i];
    return nullptr;
}

void releaseBinding(t_eobj* object) {
    if (object->o_id != nullptr) {
        pd_unbind(&object->o_obj.ob_pd, object->o_id);
        object->o_id = nullptr;
    }
}

/// Pd's free routine of every kit class: the object stops being live before
/// the class's own free routine runs (so that a callback waiting on another
/// thread gives up on it while that routine releases what it owns), and its
/// binding goes after it, whether or not the routine called eobj_free.
void kitFreeRoutine(t_eobj* object) {
    forgetLive(object);
    if (object->o_class != nullptr && object->o_class->c_free != nullptr) {
        using FreeRoutine = void (*)(void*);
        reinterpret_cast<FreeRoutine>(object->o_class->c_free)(object);
    }
    releaseBinding(object);
}

} // namespace

extern "C" {

t_eclass* eclass_new(const char* name, t_newmethod newMethod, t_method freeMethod, size_t size,
                     int flags, t_atomtype argumentType) {
    if (name == nullptr || newMethod == nullptr || size < sizeof(t_eobj)) {
        zelmioConsoleError("eclass_new: a class needs a name, a creation routine and room "
                           "for the kit object record");
        return nullptr;
    }
    auto* record = static_cast<t_eclass*>(std::calloc(1, sizeof(t_eclass)));
    if (record == nullptr)
        return nullptr;
    record->c_free = freeMethod;
    record->c_class =
        class_new(gensym(name), newMethod, reinterpret_cast<t_method>(&kitFreeRoutine), size, flags,
                  argumentType, 0);
    if (record->c_class == nullptr) {
        std::free(record);
        return nullptr;
    }
    return record;
}

void eclass_addattr_getter(t_eclass* c, t_symbol* name, t_eattr_getter getter) {
    if (c == nullptr || name == nullptr || getter == nullptr)
        return;
    if (t_eattr_row* row = findAttribute(c, name)) {
        row->getter = getter;
        return;
    }
    auto* rows = static_cast<t_eattr_row*>(
        std::realloc(c->c_attrs, sizeof(t_eattr_row) * static_cast<size_t>(c->c_nattr + 1)));
    if (rows == nullptr)
        return;
    rows[c->c_nattr] = {name, getter};
    c->c_attrs = rows;
    ++c->c_nattr;
}

void eclass_attr_getter(void* object, t_symbol* name, long* argc, t_atom** argv) {
    if (argc == nullptr || argv == nullptr)
        return;
    *argc = 0;
    if (object == nullptr || !eobj_is_live(object))
        return;
    const t_eclass* c = static_cast<t_eobj*>(object)->o_class;
    const t_eattr_row* row = c ? findAttribute(c, name) : nullptr;
    if (row != nullptr)
        row->getter(object, argc, argv);
}

void* eobj_new(t_eclass* c) {
    if (c == nullptr || c->c_class == nullptr) {
        zelmioConsoleError("eobj_new: the class is not made yet");
        return nullptr;
    }
    auto* object = reinterpret_cast<t_eobj*>(pd_new(c->c_class));
    if (object == nullptr)
        return nullptr;
    object->o_canvas = canvas_getcurrent();
    object->o_class = c;
    // "#" + the address: Pd's own unique names (canvases' "$0") take the same
    // form, and no text typed into a patch can collide with it.
    char id[64];
    std::snprintf(id, sizeof id, "#zelmio-%p", static_cast<void*>(object));
    object->o_id = gensym(id);
    if (!rememberLive(object)) {
        zelmioConsoleError("eobj_new: out of memory");
        // Not pd_free: the class's free routine must not see a half-made object.
        freebytes(object, c->c_class->c_size);
        return nullptr;
    }
    pd_bind(&object->o_obj.ob_pd, object->o_id);
    return object;
}

void eobj_free(void* object) {
    if (object == nullptr || !forgetLive(object))
        return;
    releaseBinding(static_cast<t_eobj*>(object));
}

struct _glist* eobj_getcanvas(void* object) {
    return object ? static_cast<t_eobj*>(object)->o_canvas : nullptr;
}

bool eobj_is_live(const void* object) {
    return eobj_serial(object) != 0;
}

std::uint64_t eobj_serial(const void* object) {
    // Objects are made and freed on Pd's thread only, so there the table
    // cannot change under the reader: no lock (the callbacks into externals
    // ask this for every delivery). Other threads read under the lock.
    if (zelmio_is_pd_thread())
        return zelmioSerialOnPdThread(object);
    LiveObjects& live = liveObjects();
    std::scoped_lock lock(live.mutex);
    return serialIn(live, object);
}

} // extern "C"

std::uint64_t zelmioSerialOnPdThread(const void* object) {
    LiveObjects& live = liveObjects();
    if (live.lastFound != nullptr && live.lastFound->first == object)
        return live.lastFound->second;
    const auto found = live.objects.find(object);
    if (found == live.objects.end())
        return 0;
    live.lastFound = &*found;
    return found->second;
}
