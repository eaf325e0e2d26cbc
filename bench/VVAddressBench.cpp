// Address parsing and operations, each beside a reference doing comparable
// work without the framework, the two alternating in batches of kBatch calls
// (VVAlternatingRounds.h): "address_ns" one call, "reference_ns" one by
// hand, "ratio" the median of the rounds' quotients with their range. Both
// parsers run against the same reference, so the figure to watch for
// parsing, address_ns of BM_AddressParseTextExpressions over that of
// BM_AddressParseTextHand (target >= 20), comes from two runs of one kind.

#include "VVAddress.h"
#include "VVAlternatingRounds.h"
#include "VVGlobalsCache.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

/// Calls per timed batch of each side (VVAlternatingRounds.h).
constexpr int kBatch = 16;

// Built once, on the first call: eight shapes times eight numbers give 64 distinct texts. The
// vector is static and not changed afterwards, so references and views into its strings stay valid
// between benchmarks.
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
                    // Every % in a shape gets the same number: with i = 2,
                    // "app%:/mixer/channel.%/level" becomes "app3:/mixer/channel.3/level".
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

/// The references of the address parses: a naive split with find/rfind (no
/// directory check, no blank or line-end rules), the least work that yields
/// comparable pieces. Hands next the batch body, as VVAlternatingRounds runs it.
template <typename Next> void naiveSplitSide(Next next) {
    const auto& texts = sampleTexts();
    // The strings live outside the batch body so that their buffers are reused from call to call.
    // The body captures them by reference, so next has to finish running it before it returns.
    std::string directory, parent, name, instance, attribute;
    std::size_t i = 0;
    next([&] {
        std::string_view text = texts[i++ % texts.size()];
        // Only a colon directly followed by a slash ends a directory:
        // "app1:/mixer/channel.1/level" gives "app1". The rest starts at root + 1, which drops the
        // colon but keeps the leading slash.
        const std::size_t root = text.find(":/");
        directory.assign(root == std::string_view::npos ? std::string_view()
                                                        : text.substr(0, root));
        std::string_view rest = root == std::string_view::npos ? text : text.substr(root + 1);
        const std::size_t colon = rest.find(':');
        attribute.assign(colon == std::string_view::npos ? std::string_view()
                                                         : rest.substr(colon + 1));
        // Without a colon the length is npos, and substr then keeps the whole rest.
        // "/model1/voice.3/gain:value" is cut to "/model1/voice.3/gain", its attribute "value"
        // having been copied above.
        rest = rest.substr(0, colon);
        const std::size_t slash = rest.rfind('/');
        parent.assign(slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash));
        rest = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        const std::size_t dot = rest.find('.');
        instance.assign(dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1));
        name.assign(rest.substr(0, dot));
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(parent);
    });
}

void BM_AddressParseTextHand(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        const auto& texts = sampleTexts();
        VVAddressTextParts parts;
        std::size_t i = 0;
        next([&] {
            VVAddressBase::parseText(texts[i++ % texts.size()], parts);
            benchmark::DoNotOptimize(parts);
        });
    };
    const auto referenceSide = [](auto next) { naiveSplitSide(next); };
    // Each side passes its batch body to a callback instead of returning it. Nesting the two calls
    // keeps the locals of both sides, which the bodies hold by reference, alive while the rounds
    // run.
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
// With manual time the library reports the times handed to it rather than timing the whole loop,
// which here holds the reference's batches as well.
BENCHMARK(BM_AddressParseTextHand)->UseManualTime();

void BM_AddressParseTextExpressions(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        // Called before the batches, so that this preparation is not part of the timed parses.
        VVAddressCompileExpressions();
        const auto& texts = sampleTexts();
        VVAddressTextParts parts;
        std::size_t i = 0;
        next([&] {
            // The check is made on every call. SkipWithError marks the run as failed but does not
            // leave the body, so the lines after it still run.
            if (VVAddressBase::parseTextWithExpressions(texts[i++ % texts.size()], parts) !=
                kVVErrNone)
                state.SkipWithError("expressions not compiled");
            benchmark::DoNotOptimize(parts);
        });
    };
    const auto referenceSide = [](auto next) { naiveSplitSide(next); };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_AddressParseTextExpressions)->UseManualTime();

//==============================================================================
// A new address: interning its text, parsing it and its new parent.

void BM_AddressParseNewAddress(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        // Static, because the library may call the benchmark several times while it looks for an
        // iteration count: the numbers go on, and no text repeats an earlier run's. The reference
        // can restart at 1, since its table is new in each run.
        static unsigned long serial = 0;
        next([&] {
            // Both sides build the text inside the timed body, so this cost is in both figures.
            const std::string text = "/bench/n" + std::to_string(++serial) + "/voice.3/gain:value";
            const VVAddress address(text.c_str());
            benchmark::DoNotOptimize(address.getName());
        });
    };
    // Reference: the same text built and inserted into a plain map, with its
    // levels split and inserted too (the pieces a new address interns).
    auto referenceSide = [&](auto next) {
        std::unordered_map<std::string, int> table;
        unsigned long serial = 0;
        next([&] {
            const std::string text = "/bench/n" + std::to_string(++serial) + "/voice.3/gain:value";
            table.emplace(text, 0);
            // For serial 1 the three keys are the whole text, "/bench/n1/voice.3" and "/bench/n1".
            // Searching backwards from the colon finds the slash before "gain", and searching from
            // slash - 1 finds the one before "voice.3". The number is in all three, so each call
            // inserts three new entries.
            const std::size_t colon = text.find(':');
            const std::size_t slash = text.rfind('/', colon);
            table.emplace(text.substr(0, slash), 0);
            table.emplace(text.substr(0, text.rfind('/', slash - 1)), 0);
            benchmark::DoNotOptimize(table.size());
        });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_AddressParseNewAddress)->UseManualTime();

//==============================================================================
// Existing addresses.

void BM_AddressFromExistingText(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        const auto& texts = sampleTexts();
        // Each text is made into an address and asked for its name once beforehand, to keep
        // first-time work out of the batches.
        for (const std::string& text : texts)
            (void)VVAddress(text.c_str()).getName();
        std::size_t i = 0;
        next(
            [&] { benchmark::DoNotOptimize(VVAddress(texts[i++ % texts.size()].c_str()).base()); });
    };
    auto referenceSide = [&](auto next) {
        const auto& texts = sampleTexts();
        // The keys are views into the static sample texts, so the table copies no characters; a
        // lookup still hashes and compares the text.
        std::unordered_map<std::string_view, int> table;
        for (const std::string& text : texts)
            table.emplace(text, 0);
        std::size_t i = 0;
        next([&] { benchmark::DoNotOptimize(table.find(texts[i++ % texts.size()])); });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_AddressFromExistingText)->UseManualTime();

void BM_AddressPartOfParsedAddress(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        const VVAddress address("/model/voice.3/gain:value");
        (void)address.getName();
        // The name was asked for before the batches, so the body measures reading a part of an
        // address already in use.
        next([&] { benchmark::DoNotOptimize(address.getInstance().base()); });
    };
    auto referenceSide = [&](auto next) {
        struct Parts {
            const void* name;
            const void* instance;
        };
        // The struct's own address merely serves as a pointer value; it is never followed.
        Parts parts{&parts, &parts};
        // The pointer itself is volatile, so every call has to load it again before reading the
        // member. Otherwise the compiler could turn the read into a constant.
        Parts* volatile pointer = &parts;
        next([&] { benchmark::DoNotOptimize(pointer->instance); });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_AddressPartOfParsedAddress)->UseManualTime();

void BM_AddressCompareWildcard(benchmark::State& state) {
    auto candidateSide = [&](auto next) {
        const VVAddress pattern("/model/*/gain");
        const VVAddress address("/model/voice.3/gain/fine");
        std::int8_t depth = 0;
        next([&] { benchmark::DoNotOptimize(address.compare(pattern, depth)); });
    };
    // Reference: level-by-level comparison of the two texts with '*' matching a
    // level, on plain strings.
    auto referenceSide = [&](auto next) {
        const std::string pattern = "/model/*/gain";
        const std::string address = "/model/voice.3/gain/fine";
        next([&] {
            std::string_view a = address, b = pattern;
            int result = 1;
            while (!a.empty() && !b.empty()) {
                // Searching from position 1 skips the level's own leading slash. On the last level
                // the search gives npos, substr takes all that is left, and the view becomes empty
                // below, which ends the loop.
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
        });
    };
    candidateSide([&](auto candidate) {
        referenceSide([&](auto reference) {
            VVAlternatingRounds(state, kBatch, "address").run(candidate, reference);
        });
    });
}
BENCHMARK(BM_AddressCompareWildcard)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
