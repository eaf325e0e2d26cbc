// Commands parsed and deleted on several threads at once, while another
// thread asks whether the addresses they hand out are live command
// dictionaries (the question never reads the address): the kept dictionaries
// go to one parse at a time, and each parse holds exactly what its own
// command says.
#include "VVDataCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVValue.h"

namespace {

TEST(VVDataCommandConcurrencyTest, ThreadsParseAndDeleteWhileAnotherChecksAddresses) {
    VVStartModularForTests();
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::atomic<void*> lastHandedOver{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> liveOthers{0};

    std::thread checker([&] {
        while (!done.load()) {
            (void)VVCommandDictionary::isLive(lastHandedOver.load());
            if (VVCommandDictionary::isLive(&done)) // never a dictionary
                liveOthers.fetch_add(1);
        }
    });
    std::vector<std::thread> parsers;
    for (int t = 0; t < kThreads; ++t)
        parsers.emplace_back([&, t] {
            const VVSymbol unit(t % 2 ? "cm" : "mm");
            for (int i = 0; i < kRounds; ++i) {
                const bool withRamp = i % 2 == 0;
                const VVValue command =
                    withRamp ? VVValue(std::int32_t{t}, unit, kVVSym_ramp, std::int32_t{i})
                             : VVValue(std::int32_t{t});
                VVDictionaryBase* parsed = VVDataParseCommand(command, true);
                lastHandedOver.store(parsed);
                VVValue value, ramp, foundUnit;
                EXPECT_EQ(kVVErrNone, parsed->getValue(value));
                const bool rampFound = parsed->lookup(kVVSym_ramp, ramp) == kVVErrNone;
                const bool unitFound = parsed->lookup(kVVSym_unit, foundUnit) == kVVErrNone;
                const bool matches = value.size() == 1 && value[0].as<std::int32_t>() == t &&
                                     rampFound == withRamp && unitFound == withRamp &&
                                     (!withRamp || (ramp[0].as<std::int32_t>() == i &&
                                                    foundUnit[0].symbol() == unit)) &&
                                     parsed->getSchema() == kVVSym_command;
                if (!matches)
                    mismatches.fetch_add(1);
                VVCommandDictionaryPool::release(parsed);
            }
        });
    for (std::thread& parser : parsers)
        parser.join();
    done.store(true);
    checker.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(liveOthers.load(), 0);
}

} // namespace
