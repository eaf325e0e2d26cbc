// A ramp through a data object outside Pd, with the stand-in clocks as they
// come: nobody ticks, the clock's own timer steps the ramp to its target. The
// host callback and the observer of "rampStatus" run on the timer's thread
// (the first status may come from the command's), so they log under a lock
// and the test waits for the end with a generous deadline.
#include "VVData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVDataTestSupport.h"
#include "VVEnvironment.h"

namespace {

using namespace std::chrono_literals;

/// What a data object gives out while its ramp runs: every value the host
/// receives and every "rampStatus" notification, in order.
class RampLog {
public:
    std::vector<double> values() {
        const std::lock_guard lock(mMutex);
        return mValues;
    }
    std::vector<bool> statuses() {
        const std::lock_guard lock(mMutex);
        return mStatuses;
    }
    /// Waits (at most 10 s) for a "rampStatus" false; false on time-out.
    bool waitForTheEnd() {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, 10s, [&] {
            return std::find(mStatuses.begin(), mStatuses.end(), false) != mStatuses.end();
        });
    }
    /// Values that were not one float64 element.
    int oddValues() {
        const std::lock_guard lock(mMutex);
        return mOddValues;
    }

    static VVErr host(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<RampLog*>(baton[0].pointer());
        const std::lock_guard lock(self->mMutex);
        if (data.size() == 1 && data[0].type() == kVVDataTypeFloat64)
            self->mValues.push_back(data[0].as<double>());
        else
            ++self->mOddValues;
        self->mChanged.notify_all();
        return kVVErrNone;
    }
    static VVErr status(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<RampLog*>(baton[0].pointer());
        const std::lock_guard lock(self->mMutex);
        self->mStatuses.push_back(!data.empty() && static_cast<bool>(data[0]));
        self->mChanged.notify_all();
        return kVVErrNone;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<double> mValues;
    std::vector<bool> mStatuses;
    int mOddValues = 0;
};

class VVDataTimedRampConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
    }
    void SetUp() override {
        for (const char* name : {"system", "max", "linear"})
            ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrNone)
                << name << " was not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
    }
};

TEST_F(VVDataTimedRampConcurrencyTest, ARampReachesItsTargetWithNobodyTicking) {
    const struct {
        const char* name;
        const char* drive; // null: the drive the type gives
        const char* expectedDrive;
    } cases[] = {
        {"drive system", "system", "ssystem"},
        {"default drive", nullptr, "smax"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RampLog log; // outlives the data object, whose last steps may log
        VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
        VVObjectBase& object = *data.instance();
        ASSERT_EQ(object.setAttributeValue(kVVSym_function,
                                           VVValue(reinterpret_cast<void*>(&RampLog::host))),
                  kVVErrNone);
        ASSERT_EQ(object.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&log))),
                  kVVErrNone);
        ASSERT_EQ(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)), kVVErrNone);
        if (c.drive) {
            ASSERT_EQ(object.setAttributeValue(kVVSym_rampDrive, VVValue(VVSymbol(c.drive))),
                      kVVErrNone);
        }
        VVValue drive;
        ASSERT_EQ(object.getAttributeValue(kVVSym_rampDrive, drive), kVVErrNone);
        ASSERT_EQ(kinds(drive), c.expectedDrive);

        VVObject observer(VVSymbol("callback"));
        EXPECT_EQ(kVVErrNone,
                  observer.instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(&RampLog::status))));
        EXPECT_EQ(kVVErrNone, observer.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&log))));
        VVAttribute* status = nullptr;
        ASSERT_EQ(object.findAttribute(kVVSym_rampStatus, &status), kVVErrNone);
        EXPECT_EQ(kVVErrNone, status->registerObserverForNotifications(observer));

        VVValue output;
        ASSERT_EQ(data.send(kVVSym_Command, VVValue(0.5, kVVSym_ramp, 100), output), kVVErrNone);
        ASSERT_TRUE(log.waitForTheEnd()) << "the ramp did not end by itself";
        VVValue value;
        ASSERT_EQ(object.getAttributeValue(kVVSym_value, value), kVVErrNone);
        EXPECT_EQ(kinds(value), "f0.5");
        // The clock advances by its granularity (20 ms) per step whatever the
        // timer's lateness: 100 ms give five steps, the last at the target.
        const std::vector<double> values = log.values();
        ASSERT_EQ(values.size(), 5u);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(values[i], 0.1 * static_cast<double>(i + 1));
        }
        EXPECT_EQ(log.oddValues(), 0);
        EXPECT_EQ(log.statuses(), (std::vector<bool>{true, false}));
        EXPECT_EQ(kVVErrNone, status->unregisterObserverForNotifications(observer));
    }
}

} // namespace
