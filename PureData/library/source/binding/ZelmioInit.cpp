#include "ZelmioInit.h"

#include <atomic>
#include <filesystem>

#include "VVDSP.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioConsole.h"
#include "ZelmioModulePath.h"
#include "ZelmioPdClock.h"
#include "ZelmioPdQueue.h"
#include "ZelmioPdThread.h"
#include "ZelmioStartUp.h"

// The manager is defined before the application, so that at exit the
// application is released first.
VVSymbol kVVSym_Zelmio;
VVObject ZelmioApplicationManager;
VVObject ZelmioApplication;

VVRegex* vvRegexForZmod = nullptr;
VVRegex* vvRegexForZcom = nullptr;
VVRegex* vvRegexForModel = nullptr;
VVRegex* vvRegexForModule = nullptr;
VVRegex* vvRegexForView = nullptr;
VVRegex* vvRegexForPdpat = nullptr;
VVRegex* vvRegexForPdhelp = nullptr;
VVRegex* vvRegexForBracket = nullptr;

VVString* ModelPatcherFormat = nullptr;
VVString* ModelPresetFormat = nullptr;
VVString* ViewPresetFormat = nullptr;
VVString* HelpPatcherFormat = nullptr;
VVString* RefpageFormat = nullptr;
VVString* DocumentationFormat = nullptr;

namespace {

constexpr const char* kVersionText = "..-";
constexpr const char* kRevision = ZELMIO_VERSION;
constexpr const char* kWebAddress = "https://zelmio.example.org";
constexpr const char* kConfigurationFile = "misc/ZelmioConfiguration.xml";

std::atomic<bool> sStarted{false};

struct RegexRow {
    VVRegex** global;
    const char* expression;
};
constexpr RegexRow kRegexRows[] = {
    {&vvRegexForZmod, "(zmod.)"},      {&vvRegexForZcom, "(z\\.)"},
    {&vvRegexForModel, "(.model)"},    {&vvRegexForModule, "(.module)"},
    {&vvRegexForView, "(.view)"},      {&vvRegexForPdpat, "(.pd)"},
    {&vvRegexForPdhelp, "(-help.pd)"}, {&vvRegexForBracket, "\\[(\\d|\\d\\d|\\d\\d\\d)\\]"},
};

struct FormatRow {
    VVString** global;
    const char* text;
};
constexpr FormatRow kFormatRows[] = {
    {&ModelPatcherFormat, "%s.model.pd"},
    {&ModelPresetFormat, "%s.model.presets.txt"},
    {&ViewPresetFormat, "%s.view.presets.txt"},
    {&HelpPatcherFormat, "%s.model"},
    {&RefpageFormat, "%s.model"},
    {&DocumentationFormat, "%s.model.html"},
};

/// The folder that holds the foundation library, created when missing.
std::string supportFolder() {
    std::string folder = zelmioModuleFolder(reinterpret_cast<const void*>(&VVFoundationInit));
    if (!folder.empty())
        zelmioCreateFolder(folder);
    return folder;
}

/// Builds the expressions and formats; only the first successful start-up
/// gets here, and they live for the process.
void makeNamingGlobals() {
    for (const RegexRow& row : kRegexRows)
        if (*row.global == nullptr)
            *row.global = new VVRegex(row.expression, 1);
    for (const FormatRow& row : kFormatRows)
        if (*row.global == nullptr)
            *row.global = new VVString(row.text);
}

/// One attempt; true when it completed. Throws VVException when a class
/// cannot be created by name.
bool startUp() {
    zelmio_remember_pd_thread();
    const std::string folder = supportFolder();
    VVLogError("support folder : %s \n", folder.c_str());
    VVModularInit(folder.c_str(), false);
    // The audio classes: a ramp's function unit and the models' audio
    // objects are built on them, so without them no ramp could move.
    VVDSPInit(folder.c_str());
    // In Pd, "max" is Pd's own scheduler, in place of the stand-in clock the
    // extensions registered under that name; and what other threads hand to
    // Pd starts to flow.
    if (zelmioRegisterPdClock() != kVVErrNone)
        VVLogError("Error : can't register the Pd clock \n");
    ZelmioPdQueue::instance().start();
    kVVSym_Zelmio = VVSymbol("Zelmio");

    static const VVSymbol kInstantiateLocal("ApplicationInstantiateLocal");
    ZelmioApplicationManager = VVObject(kVVSym_ApplicationManager);
    VVValue output;
    if (ZelmioApplicationManager.send(kInstantiateLocal, VVValue(kVVSym_Zelmio), output) !=
            kVVErrNone ||
        output.empty()) {
        VVLogError("Error : can't create Zelmio application \n");
        return false;
    }
    ZelmioApplication = static_cast<VVObject>(output[0]);

    // A missing or unreadable configuration is reported inside; the binding
    // starts without it.
    (void)zelmio_load_configuration(ZelmioApplication, folder);
    zelmioSymbolsInit();
    makeNamingGlobals();
    zelmio_object_initclass();
    post("Zelmio for Pd version %s - %s | %s", kVersionText, kRevision, kWebAddress);
    return true;
}

} // namespace

extern "C" {

void zelmio_init() {
    if (sStarted.load())
        return;
    bool completed = false;
    zelmioGuarded("zelmio_init", [&] { completed = startUp(); });
    if (completed)
        sStarted.store(true);
}

bool zelmio_is_started() {
    return sStarted.load();
}

} // extern "C"

VVErr zelmio_configuration_path(const std::string& folder, std::string& path) {
    std::filesystem::path support(folder);
    if (support.empty() || !support.is_absolute())
        return kVVErrGeneric;
    if (!support.has_filename()) // a trailing slash
        support = support.parent_path();
    if (support == support.root_path())
        return kVVErrGeneric;
    path = (support.parent_path() / kConfigurationFile).string();
    return kVVErrNone;
}

VVErr zelmio_load_configuration(const VVObject& application, const std::string& folder) {
    std::string path;
    if (zelmio_configuration_path(folder, path) != kVVErrNone) {
        pd_error(nullptr,
                 "zelmio: no configuration file read: the folder of the foundation library "
                 "(\"%s\") is not an absolute folder with a parent to hold misc/",
                 folder.c_str());
        return kVVErrGeneric;
    }
    return zelmio_read_configuration(application, path);
}

VVErr zelmio_read_configuration(const VVObject& application, const std::string& path) {
    VVObject handler(kVVSym_XmlHandler);
    VVErr err = handler.instance()->setAttributeValue(kVVSym_object, VVValue(application));
    VVValue output;
    if (err == kVVErrNone)
        err = handler.send(kVVSym_Read, VVValue(VVSymbol(path.c_str())), output);
    if (err != kVVErrNone)
        pd_error(nullptr, "error %d : can't load configuration file  \"%s\"", static_cast<int>(err),
                 path.c_str());
    return err;
}
