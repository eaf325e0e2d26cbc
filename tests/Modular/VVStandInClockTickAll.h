/// The exported functions of the stand-in clock plug-ins that suites and
/// benchmarks use to step clocks from outside, by exact steps.
///
/// A stand-in clock steps by itself from a timer thread by default. A suite
/// that wants exact steps holds a VVStandInTickedClocks while it creates its
/// clocks: the clocks of the named plug-ins created meanwhile start without a
/// timer, so they step only on "Tick" and on the tick-all function, and no
/// timer can race the steps the suite counts. Clocks created before, or after
/// the guard ends, run on their timer.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "VVBase.h"

using VVStandInTickAll = VVErr (*)(std::uint32_t);
using VVStandInSetThreadedDefault = bool (*)(bool);

/// The exported function named symbol of the clock plug-in of clockName
/// ("system", "max") in folder, already loaded; null when it is not loaded.
inline void* VVStandInClockFunction(const std::string& clockName, const std::string& folder,
                                    const std::string& symbol) {
    const std::string path = folder + "/" + clockName + "clock.vvdll";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    void* function = dlsym(module, symbol.c_str());
    dlclose(module); // drops only the reference taken here
    return function;
}

/// The tick-all function of the clock plug-in of clockName in folder, already
/// loaded; null when it is not loaded.
inline VVStandInTickAll VVStandInClockTickAll(const std::string& clockName,
                                              const std::string& folder) {
    return reinterpret_cast<VVStandInTickAll>(
        VVStandInClockFunction(clockName, folder, "VV_" + clockName + "_ClockTickAll"));
}

/// The function that sets whether new clocks of the plug-in of clockName in
/// folder start threaded (answering the setting it replaces); null when the
/// plug-in is not loaded.
inline VVStandInSetThreadedDefault VVStandInClockThreadedDefault(const std::string& clockName,
                                                                 const std::string& folder) {
    return reinterpret_cast<VVStandInSetThreadedDefault>(VVStandInClockFunction(
        clockName, folder, "VV_" + clockName + "_ClockSetThreadedDefault"));
}

/// While it lives, the clocks of the named plug-ins (already loaded from
/// folder) created meanwhile step only when ticked; its end restores each
/// plug-in's setting. isActive() is false when a plug-in was not loaded.
/// Create it on the thread that creates the clocks, before creating them.
class VVStandInTickedClocks {
public:
    VVStandInTickedClocks(const std::string& folder, std::initializer_list<const char*> clockNames) {
        for (const char* name : clockNames) {
            const VVStandInSetThreadedDefault setDefault = VVStandInClockThreadedDefault(name, folder);
            if (setDefault == nullptr) {
                mActive = false;
                continue;
            }
            mRestore.emplace_back(setDefault, setDefault(false));
        }
    }
    ~VVStandInTickedClocks() {
        for (const auto& [setDefault, previous] : mRestore)
            setDefault(previous);
    }
    VVStandInTickedClocks(const VVStandInTickedClocks&) = delete;
    VVStandInTickedClocks& operator=(const VVStandInTickedClocks&) = delete;

    /// Whether every named plug-in was found and switched.
    bool isActive() const noexcept { return mActive; }

private:
    std::vector<std::pair<VVStandInSetThreadedDefault, bool>> mRestore;
    bool mActive = true;
};
