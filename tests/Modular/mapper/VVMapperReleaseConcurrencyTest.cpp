// A mapper released by its owner while another thread drives its input (as
// a clock's thread or a protocol's does): the release waits for a value
// being mapped, refuses the values that come after it, and nothing reaches
// the output once it is done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VVMapperTestSupport.h"

namespace {

class VVMapperReleaseConcurrencyTest : public VVMapperFixture {};

constexpr int kRounds = 200;
/// Values the driving thread has sent before the owner lets go.
constexpr int kValuesBeforeRelease = 20;

} // namespace

TEST_F(VVMapperReleaseConcurrencyTest, ReleasingWhileAnotherThreadDrivesTheInputStopsTheMapper) {
    const VVObject in = parameterAt("/in");
    const VVObject out = parameterAt("/out");
    ASSERT_EQ(command(out, VVValue(0.0)), kVVErrNone);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Bound while nothing drives the input: the setters and the values
        // of one mapper are not meant to race.
        VVObject mapper(kVVSym_Mapper);
        ASSERT_EQ(mapper.instance()->setAttributeValue(sym("output"), VVValue(sym("/out"))),
                  kVVErrNone);
        ASSERT_EQ(mapper.instance()->setAttributeValue(sym("inverse"), VVValue(true)), kVVErrNone);
        ASSERT_EQ(mapper.instance()->setAttributeValue(sym("input"), VVValue(sym("/in"))),
                  kVVErrNone);

        std::atomic<int> sent{0};
        std::atomic<bool> stop{false};
        std::thread driver([&] {
            double x = 0.0;
            while (!stop.load()) {
                x = x < 0.5 ? 0.75 : 0.25;
                (void)command(in, VVValue(x)); // a refused value is the point of nothing here
                sent.fetch_add(1);
            }
        });
        while (sent.load() < kValuesBeforeRelease)
            std::this_thread::yield();
        mapper = VVObject(); // the owner lets go while values keep coming
        const int sentAtRelease = sent.load();
        while (sent.load() < sentAtRelease + kValuesBeforeRelease)
            std::this_thread::yield();
        stop.store(true);
        driver.join();

        // Nothing maps any more: the output keeps what it has.
        const VVValue kept = valueOf(out);
        ASSERT_EQ(command(in, VVValue(0.6)), kVVErrNone);
        EXPECT_EQ(valueOf(out), kept);
    }
}
