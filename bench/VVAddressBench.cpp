// Address parsing and operations, each beside a reference doing comparable
// work without the framework. The ratio to watch for parsing is
// BM_AddressParseTextExpressions / BM_AddressParseTextHand (target >= 20).

#include "VVAddress.h"
#include "VVGlobalsCache.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const std::vector<std::string>& sampleTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> result;
        const char* const shapes[] = {
            "/model%/voice.3/gain:value",
            "app%:/mixer/channel.%/level",
            "/transport/tempo%",
            "relative/level%/name.instance",
            "/a/b/c/d/e/f%",
            "deck%:/player.%/speed:rampDrive",
            "/filter%/cutoff",
            "/*/gain%.*",
        };
        for (int i = 0; i < 8; ++i)
            for (const char* shape : shapes) {
                std::string text;
                for (const char* c = shape; *c != '\0'; ++c) {
                    if (*c == '%')
                        text += std::to_string(i + 1);
                    else
                        text += *c;
                }
                result.push_back(text);
            }
        return result;
    }();
    return texts;
}

//==============================================================================
// Finding the parts of a text.

void BM_AddressParseTextHand(benchmark::State& state) {
    const auto& texts = sampleTexts();
    VVAddressTextParts parts;
    std::size_t i = 0;
    for (auto _ : state) {
        VVAddressBase::parseText(texts[i++ % texts.size()], parts);
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_AddressParseTextHand);

void BM_AddressParseTextExpressions(benchmark::State& state) {
    VVAddressCompileExpressions();
    const auto& texts = sampleTexts();
    VVAddressTextParts parts;
    std::size_t i = 0;
    for (auto _ : state) {
        if (VVAddressBase::parseTextWithExpressions(texts[i++ % texts.size()], parts) != kVVErrNone)
            state.SkipWithError("expressions not compiled");
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_AddressParseTextExpressions);

// Reference: a naive split with find/rfind (no directory check, no blank or
// line-end rules), the least work that yields comparable pieces.
void BM_AddressParseTextReference(benchmark::State& state) {
    const auto& texts = sampleTexts();
    std::string directory, parent, name, instance, attribute;
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view text = texts[i++ % texts.size()];
        const std::size_t root = text.find(":/");
        directory.assign(root == std::string_view::npos ? std::string_view()
                                                        : text.substr(0, root));
        std::string_view rest = root == std::string_view::npos ? text : text.substr(root + 1);
        const std::size_t colon = rest.find(':');
        attribute.assign(colon == std::string_view::npos ? std::string_view()
                                                         : rest.substr(colon + 1));
        rest = rest.substr(0, colon);
        const std::size_t slash = rest.rfind('/');
        parent.assign(slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash));
        rest = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        const std::size_t dot = rest.find('.');
        instance.assign(dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1));
        name.assign(rest.substr(0, dot));
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(parent);
    }
}
BENCHMARK(BM_AddressParseTextReference);

//==============================================================================
// A new address: interning its text, parsing it and its new parent.

void BM_AddressParseNewAddress(benchmark::State& state) {
    static unsigned long serial = 0;
    for (auto _ : state) {
        const std::string text = "/bench/n" + std::to_string(++serial) + "/voice.3/gain:value";
        const VVAddress address(text.c_str());
        benchmark::DoNotOptimize(address.getName());
    }
}
BENCHMARK(BM_AddressParseNewAddress);

// Reference: the same text built and inserted into a plain map, with its
// levels split and inserted too (the pieces a new address interns).
void BM_AddressParseNewAddressReference(benchmark::State& state) {
    std::unordered_map<std::string, int> table;
    unsigned long serial = 0;
    for (auto _ : state) {
        const std::string text = "/bench/n" + std::to_string(++serial) + "/voice.3/gain:value";
        table.emplace(text, 0);
        const std::size_t colon = text.find(':');
        const std::size_t slash = text.rfind('/', colon);
        table.emplace(text.substr(0, slash), 0);
        table.emplace(text.substr(0, text.rfind('/', slash - 1)), 0);
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_AddressParseNewAddressReference);

//==============================================================================
// Existing addresses.

void BM_AddressFromExistingText(benchmark::State& state) {
    const auto& texts = sampleTexts();
    for (const std::string& text : texts)
        (void)VVAddress(text.c_str()).getName();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VVAddress(texts[i++ % texts.size()].c_str()).base());
}
BENCHMARK(BM_AddressFromExistingText);

void BM_AddressFromExistingTextReference(benchmark::State& state) {
    const auto& texts = sampleTexts();
    std::unordered_map<std::string_view, int> table;
    for (const std::string& text : texts)
        table.emplace(text, 0);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.find(texts[i++ % texts.size()]));
}
BENCHMARK(BM_AddressFromExistingTextReference);

void BM_AddressPartOfParsedAddress(benchmark::State& state) {
    const VVAddress address("/model/voice.3/gain:value");
    (void)address.getName();
    for (auto _ : state)
        benchmark::DoNotOptimize(address.getInstance().base());
}
BENCHMARK(BM_AddressPartOfParsedAddress);

void BM_AddressPartOfParsedAddressReference(benchmark::State& state) {
    struct Parts {
        const void* name;
        const void* instance;
    };
    Parts parts{&parts, &parts};
    Parts* volatile pointer = &parts;
    for (auto _ : state)
        benchmark::DoNotOptimize(pointer->instance);
}
BENCHMARK(BM_AddressPartOfParsedAddressReference);

void BM_AddressCompareWildcard(benchmark::State& state) {
    const VVAddress pattern("/model/*/gain");
    const VVAddress address("/model/voice.3/gain/fine");
    std::int8_t depth = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(address.compare(pattern, depth));
}
BENCHMARK(BM_AddressCompareWildcard);

// Reference: level-by-level comparison of the two texts with '*' matching a
// level, on plain strings.
void BM_AddressCompareWildcardReference(benchmark::State& state) {
    const std::string pattern = "/model/*/gain";
    const std::string address = "/model/voice.3/gain/fine";
    for (auto _ : state) {
        std::string_view a = address, b = pattern;
        int result = 1;
        while (!a.empty() && !b.empty()) {
            const std::size_t endA = a.find('/', 1), endB = b.find('/', 1);
            const std::string_view levelA = a.substr(0, endA), levelB = b.substr(0, endB);
            if (levelA != levelB && levelB != "/*") {
                result = 0;
                break;
            }
            a = endA == std::string_view::npos ? std::string_view() : a.substr(endA);
            b = endB == std::string_view::npos ? std::string_view() : b.substr(endB);
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AddressCompareWildcardReference);

} // namespace

BENCHMARK_MAIN();
