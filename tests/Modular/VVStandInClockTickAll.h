/// The exported function of a stand-in clock plug-in that ticks every live
/// clock of its class, for suites that step clocks from outside.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "VVBase.h"

using VVStandInTickAll = VVErr (*)(std::uint32_t);

/// The tick-all function of the clock plug-in of clockName ("system", "max")
/// in folder, already loaded; null when it is not loaded.
inline VVStandInTickAll VVStandInClockTickAll(const std::string& clockName,
                                              const std::string& folder) {
    const std::string path = folder + "/" + clockName + "clock.vvdll";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr)
        return nullptr;
    const std::string symbol = "VV_" + clockName + "_ClockTickAll";
    auto function = reinterpret_cast<VVStandInTickAll>(dlsym(module, symbol.c_str()));
    dlclose(module); // drops only the reference taken here
    return function;
}
