// zelmio-selftest: starts the foundation (by default with no folder, so the
// plug-ins beside the foundation library load, in the build tree as installed),
// runs every class tagged "test" and the matrix test, prints one line per
// class with its assertion and failure counts and a total, and exits with 1
// when any assertion failed or a run could not be made.
//
// Usage: zelmio-selftest [-v] [extension-folder]
//   -v                show the foundation's log (headings, summaries)
//   extension-folder  default: none, the foundation library's own folder

#include "VVDictionary.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

void discardLog(const char*) {}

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
    bool verbose = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            folder = argv[i];
    }
    if (!verbose)
        VVSetLogSink(&discardLog);

    VVFoundationInit(folder.empty() ? nullptr : folder.c_str(), false);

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
