#include "VVScriptLineOwners.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Owners {
    std::mutex mutex;
    std::unordered_map<const void*, VVScript*> owners;
};

Owners& owners() {
    static Owners* sOwners = new Owners; // never freed: scripts may die at exit
    return *sOwners;
}

} // namespace

void VVScriptHoldLine(const void* line, VVScript* owner) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.owners[line] = owner;
}

void VVScriptForgetLine(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.owners.erase(line);
}

VVScript* VVScriptOwnerOf(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    const auto found = o.owners.find(line);
    return found == o.owners.end() ? nullptr : found->second;
}
