// A program built against an installed tree: it starts the audio library
// with no folder, so the foundation's start-up must find the shipped "gain"
// plug-in beside the installed library, then makes one gain processor. It
// then starts the modular library and looks up a named selection.
//
// Usage: zelmio-consumer <expected-plug-in-folder>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VVAudioObjectBase.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVModular.h"
#include "VVSymbol.h"

namespace {

/// The modular start-up and its selection table: a name gives one item, the
/// same one on a second lookup; "none" gives none.
bool modularWorks() {
    VVModularInit(nullptr, false);
    if (!VVModularIsInitialized()) {
        std::fprintf(stderr, "zelmio-consumer: the modular library did not start\n");
        return false;
    }
    VVAddressItem* const first = VVModularSelectionLookup(VVSymbol("consumer"));
    if (first == nullptr || VVModularSelectionLookup(VVSymbol("consumer")) != first ||
        VVModularSelectionLookup(VVSymbol("none")) != nullptr) {
        std::fprintf(stderr, "zelmio-consumer: the named selections do not work\n");
        return false;
    }
    return true;
}

bool sameFolder(const char* a, const char* b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelmio-consumer <expected-plug-in-folder>\n");
        return 2;
    }
    VVDSPInit(nullptr);
    const VVSymbol gain("gain");
    if (vvEnvironment == nullptr || vvEnvironment->isClassRegistered(gain) != kVVErrNone) {
        std::fprintf(stderr, "zelmio-consumer: \"gain\" was not found\n");
        return 1;
    }
    if (!sameFolder(VVFoundationBinaryPath.c_str(), argv[1])) {
        std::fprintf(stderr, "zelmio-consumer: plug-ins loaded from %s, expected %s\n",
                     VVFoundationBinaryPath.c_str(), argv[1]);
        return 1;
    }
    VVAudioObjectBase* processor = nullptr;
    if (VVObjectBaseInstantiate(gain, &processor, static_cast<unsigned short>(2)) != kVVErrNone) {
        std::fprintf(stderr, "zelmio-consumer: a \"gain\" processor could not be made\n");
        return 1;
    }
    VVObjectBaseRelease(&processor);
    if (!modularWorks()) {
        return 1;
    }
    std::printf("zelmio-consumer: \"gain\" loaded from %s, modular library started\n",
                VVFoundationBinaryPath.c_str());
    return 0;
}
