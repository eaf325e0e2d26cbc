// Objects of one class made, changed and destroyed on several threads at once
// share and publish their tables under the transition lock; each must still
// reach only its own members and records.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "VVAttribute.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// Symbols are built once here and read by all the threads afterwards, so no thread makes its own
// copy.
const VVSymbol kGain("gain");
const VVSymbol kLevel("level");
const VVSymbol kBang("bang");
const VVSymbol kRange("range");

class Module : public VVObjectBase {
public:
    explicit Module(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(kGain, kVVDataTypeFloat64, &gain));
        VVValue range(0.0);
        range.append(100.0);
        checkSetUp(registerAttributeProperty(kGain, kRange, range, &VVAttribute::getRange,
                                             &VVAttribute::setRange));
        checkSetUp(registerAttribute(kLevel, kVVDataTypeInt32, &level));
        checkSetUp(registerMessage(kBang, &Module::bang));
    }
    VVErr bang(const VVValue&, VVValue&) {
        ++bangs;
        return kVVErrNone;
    }
    double gain = 0;
    std::int32_t level = 0;
    int bangs = 0;
};

TEST(VVObjectBaseTablesConcurrencyTest, ObjectsMadeOnManyThreadsKeepTheirOwnState) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Atomic because the worker threads all add to it; it is read after the joins.
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < kRounds; ++round) {
                auto module = std::make_unique<Module>(VVValue());
                // Thread 3 in round 6 gives 36, the largest value, so each gain lies within the
                // registered range of 0 to 100 and must come back exactly.
                const double gain = t * 10 + round % 7;
                EXPECT_EQ(kVVErrNone, module->setAttributeValue(kGain, VVValue(gain)));
                EXPECT_EQ(kVVErrNone, module->sendMessage(kBang));
                // Rounds 0, 5, 10 and so on take the level record and make it read-only for this
                // module alone.
                if (round % 5 == 0) { // some take records of their own
                    VVAttribute* record = nullptr;
                    if (module->findAttribute(kLevel, &record) != kVVErrNone)
                        ++faults;
                    else
                        EXPECT_EQ(kVVErrNone, record->setReadOnly(VVValue(1)));
                }
                // The module is new in this round, so one bang must leave the count at exactly 1;
                // a 2 would mean another object's message landed here.
                if (module->gain != gain || module->bangs != 1)
                    ++faults;
                const VVErr levelErr = module->setAttributeValue(kLevel, VVValue(3));
                // Round 5 must be refused, and round 6, with a new module, must succeed. A
                // read-only mark that leaked into shared records would show up as kVVErrReadOnly
                // in a round that never set it.
                const VVErr expected = round % 5 == 0 ? kVVErrReadOnly : kVVErrNone;
                if (levelErr != expected)
                    ++faults;
            }
        });
    // Joining comes before the final read because the threads hold a reference to faults.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
