// zelmio-selftest: starts the foundation with an extension folder, names
// every plug-in that did not load and why, runs every class tagged "test"
// and the matrix test, prints one line per class with its assertion and
// failure counts and a total. Exits with 0 when every assertion held, 1 when
// one failed or a run could not be made, 2 when the command line or the
// folder is refused.

#include "VVDictionary.h"
#include "VVEnvironment.h"
#include "VVExtensionLoader.h"
#include "VVFoundation.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kExitRefused = 2;

constexpr const char* kUsage =
    "Usage: zelmio-selftest [-v] [extension-folder]\n"
    "Starts the Zelmio foundation, loads the extension plug-ins (\".vvdll\")\n"
    "of one folder, runs the self-test of every class tagged \"test\" and\n"
    "prints their assertion counts. Plug-ins that do not load are named\n"
    "with the reason.\n"
    "\n"
    "  -v, --verbose     also show the foundation's log (headings, summaries)\n"
    "  -h, --help        show this text and exit\n"
    "  extension-folder  the folder to load plug-ins from; by default the\n"
    "                    foundation's own search (its library folder, where\n"
    "                    the build and the installation put the plug-ins,\n"
    "                    then \"extensions\" there, then the installed folder)\n"
    "\n"
    "Exit status: 0 all assertions held, 1 an assertion failed or a test\n"
    "could not run, 2 the command line or the folder was refused.\n";

void discardLog(const char*) {}

struct Options {
    bool verbose = false;
    bool help = false;
    std::string folder;
    std::string error; // why the command line is refused, or empty
};

Options parseOptions(int argc, char** argv) {
    Options options;
    bool folderGiven = false;
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        const std::string argument = argv[i];
        if (argument == "-v" || argument == "--verbose")
            options.verbose = true;
        else if (argument == "-h" || argument == "--help")
            options.help = true;
        else if (argument.size() > 1 && argument[0] == '-')
            options.error = "unknown option '" + argument + "'";
        else if (folderGiven)
            options.error =
                "more than one folder given ('" + options.folder + "', '" + argument + "')";
        else {
            options.folder = argument;
            folderGiven = true;
        }
    }
    if (options.error.empty() && folderGiven && options.folder.empty())
        options.error = "the folder name is empty";
    return options;
}

/// Why folder cannot be searched for plug-ins, or empty text when it can.
std::string folderProblem(const std::string& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found)
        return "does not exist";
    if (error)
        return "cannot be read (" + error.message() + ")";
    if (!fs::is_directory(status))
        return "is not a folder";
    const fs::directory_iterator entries(folder, error);
    if (error)
        return "cannot be read (" + error.message() + ")";
    return {};
}

/// Names each plug-in file that the start-up skipped or whose entry point
/// failed, with the reason; the log says so only with -v.
void printLoadFailures() {
    for (const VVExtensionFailure& failure : VVExtensionLoadFailures())
        std::printf("plug-in not loaded: %s: %s\n", failure.path.c_str(), failure.reason.c_str());
}

struct RunCounts {
    bool hasReport = false;
    std::int32_t assertions = 0;
    std::int32_t failures = 0;
};

/// Reads one count of the report, false when it is missing.
bool readCount(const VVDictionary& report, const char* key, std::int32_t& count) {
    VVValue value;
    if (report.lookup(VVSymbol(key), value) != kVVErrNone || value.size() != 1)
        return false;
    count = static_cast<std::int32_t>(value[0]);
    return true;
}

/// Creates the class by name, sends it "test" and reads its report. A class
/// that cannot be created, or a run that throws, gives no report.
RunCounts runSelfTest(VVSymbol className) {
    RunCounts counts;
    try {
        const VVObject object{className};
        VVValue none;
        VVValue report;
        static_cast<void>(object.send(VVSymbol("test"), none, report));
        if (report.size() != 1 || report[0].type() != kVVDataTypeDictionary)
            return counts;
        const VVDictionary info = report[0];
        counts.hasReport = readCount(info, "testAssertionCount", counts.assertions) &&
                           readCount(info, "errorCount", counts.failures);
    } catch (const std::exception& exception) {
        std::printf("%s: exception: %s\n", className.c_str(), exception.what());
    } catch (...) {
        std::printf("%s: exception\n", className.c_str());
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "zelmio-selftest: %s\n%s", options.error.c_str(), kUsage);
        return kExitRefused;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options.folder.empty()) {
        const std::string problem = folderProblem(options.folder);
        if (!problem.empty()) {
            std::fprintf(stderr, "zelmio-selftest: the extension folder '%s' %s\n",
                         options.folder.c_str(), problem.c_str());
            return kExitRefused;
        }
    }
    const std::string& folder = options.folder;
    if (!options.verbose)
        VVSetLogSink(&discardLog);

    // Without a folder, the foundation searches its own folders.
    VVFoundationInit(folder.empty() ? nullptr : folder.c_str(), folder.empty());
    printLoadFailures();

    VVValue names;
    if (vvEnvironment == nullptr ||
        vvEnvironment->getClassNamesForTags(VVValue(VVSymbol("test")), names) != kVVErrNone) {
        std::printf("zelmio-selftest: the foundation did not start\n");
        return 1;
    }
    std::vector<VVSymbol> classes;
    for (const VVElement& name : names)
        classes.push_back(static_cast<VVSymbol>(name));
    classes.emplace_back("matrix");

    std::int64_t totalAssertions = 0;
    std::int64_t totalFailures = 0;
    int brokenRuns = 0;
    for (const VVSymbol& name : classes) {
        const RunCounts counts = runSelfTest(name);
        if (!counts.hasReport) {
            ++brokenRuns;
            std::printf("%-18s no test information\n", name.c_str());
            continue;
        }
        totalAssertions += counts.assertions;
        totalFailures += counts.failures;
        std::printf("%-18s %4d assertions, %d failed\n", name.c_str(), counts.assertions,
                    counts.failures);
    }
    std::printf("%-18s %4lld assertions, %lld failed, in %zu classes", "total",
                static_cast<long long>(totalAssertions), static_cast<long long>(totalFailures),
                classes.size());
    if (brokenRuns > 0)
        std::printf(", %d without test information", brokenRuns);
    std::printf("\n");
    return totalFailures == 0 && brokenRuns == 0 ? 0 : 1;
}
