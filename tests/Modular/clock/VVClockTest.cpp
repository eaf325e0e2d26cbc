// The clock base: its attributes, the setters that keep position = date /
// duration, their notifications, and the clock names.
#include "VVClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "VVClockTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"

namespace {

/// The least unit: every operation answers kVVErrNone and does nothing.
class VVIdleClock : public VVClock {
public:
    explicit VVIdleClock(const VVValue& arguments) : VVClock(arguments) {}
    VVErr Go() override { return note("Go"); }
    VVErr Stop() override { return note("Stop"); }
    VVErr Pause() override { return note("Pause"); }
    VVErr Resume() override { return note("Resume"); }
    VVErr Tick() override { return note("Tick"); }
    // Clears the caller's value, so old content is not taken for parameter names.
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        return kVVErrNone;
    }
    // The factory given to the class registration; it passes the creation arguments on unchanged
    // to the clock base.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVIdleClock(arguments);
    }
    std::vector<std::string> calls;

private:
    // Shared body of the five operations: it records the name in call order, which lets a test
    // check both that a message arrived and when.
    VVErr note(const char* call) {
        calls.emplace_back(call);
        return kVVErrNone;
    }
};

class VVClockTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture is built, because the fixture's constructor already
    // creates an object by the name registered here.
    static void SetUpTestSuite() {
        VVStartModularForTests();
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("idle clock"), "test", &VVIdleClock::instantiate));
    }
    VVClockTest() : mObject(VVSymbol("idle clock")) {}

    // The cast needs no check because "idle clock" is registered with a factory that makes this
    // very type. The reference is good only while mObject holds the clock.
    VVIdleClock& clock() { return *static_cast<VVIdleClock*>(mObject.instance()); }
    double number(const char* attribute) {
        VVValue value;
        EXPECT_EQ(clock().getAttributeValue(VVSymbol(attribute), value), kVVErrNone);
        // An empty value becomes NaN, which equals nothing, so the caller's comparison fails
        // cleanly and no missing element is read.
        return value.empty() ? std::nan("") : value[0].as<double>();
    }
    VVErr set(const char* attribute, const VVValue& value) {
        return clock().setAttributeValue(VVSymbol(attribute), value);
    }

    VVObject mObject;
};

// The three notifications the setters can send. A log subscribes to all of them, so an unwanted
// notification shows up as well as a missing one.
const std::initializer_list<const char*> kNotifications = {
    "ClockSpeedChanged", "ClockDurationChanged", "ClockOffsetChanged"};

TEST_F(VVClockTest, StartsStoppedAtZeroWithSpeedOne) {
    const struct {
        const char* attribute;
        double value;
    } expected[] = {{"speed", 1.0},    {"duration", 0.0}, {"offset", 0.0},
                    {"position", 0.0}, {"date", 0.0},     {"running", 0.0},
                    {"paused", 0.0},   {"infinite", 0.0}, {"externalTick", 0.0}};
    // Flags are read as numbers too, so a running, paused or infinite flag that is off compares
    // equal to 0.0.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.attribute);
        EXPECT_EQ(number(e.attribute), e.value);
    }
    VVValue names;
    EXPECT_EQ(kVVErrNone, clock().getAttributeNames(names));
    // Counts all attributes of the clock, so adding or removing one means changing this number.
    EXPECT_EQ(names.size(), 13u);
}

TEST_F(VVClockTest, DurationAndOffsetKeepPositionAsDateOverDuration) {
    // Each case sets the offset, then the duration. With 500 and 2000 the position is 500 / 2000 =
    // 0.25. With 500 and 100 the offset is first lowered to 100, which gives position 1.0 and date
    // 100. The lowering is announced before the duration, and only when the offset really exceeds
    // it: an equal offset sends nothing.
    const struct {
        const char* name;
        double offset;
        double duration;
        double position;
        double date;
        double offsetAfter;
        std::vector<std::string> notified; // after the offset's own notification
    } cases[] = {
        // clang-format off
        // name                                        offset duration position date offset after
        {"offset inside the duration",                 500.0, 2000.0, 0.25, 500.0, 500.0,
         {"ClockDurationChanged 2000"}},
        {"a shorter duration lowers the offset first", 500.0, 100.0,  1.0,  100.0, 100.0,
         {"ClockOffsetChanged 100", "ClockDurationChanged 100"}},
        {"offset equal to the duration stays",         100.0, 100.0,  1.0,  100.0, 100.0,
         {"ClockDurationChanged 100"}},
        // A zero duration has nothing left to run: the position is its end,
        // never a division by zero.
        {"a zero duration is at its end",              0.0,   0.0,    1.0,  0.0,   0.0,
         {"ClockDurationChanged 0"}},
        {"a zero duration lowers the offset to it",    300.0, 0.0,    1.0,  0.0,   0.0,
         {"ClockOffsetChanged 0", "ClockDurationChanged 0"}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for every case, so no offset or duration carries over from the case before.
        VVObject object(VVSymbol("idle clock"));
        VVObjectBase& subject = *object.instance();
        ASSERT_EQ(subject.setAttributeValue(kVVSym_offset, VVValue(c.offset)), kVVErrNone);
        // Created after the offset is set, so that first notification stays out of the log. Being
        // declared after the object, it is also destroyed first and can still unregister from a
        // living clock.
        VVNotificationLog log(subject, kNotifications);
        ASSERT_EQ(subject.setAttributeValue(kVVSym_duration, VVValue(c.duration)), kVVErrNone);
        auto* unit = static_cast<VVClock*>(object.instance());
        EXPECT_EQ(unit->getPosition(), c.position);
        EXPECT_EQ(unit->getDate(), c.date);
        EXPECT_EQ(unit->getOffset(), c.offsetAfter);
        EXPECT_EQ(log.lines, c.notified);
    }
}

namespace {

/// What the releasing observer saw, and the handle it drops.
struct Releaser {
    // Points at the test's own handle, so the observer can empty it from inside the setter that is
    // notifying.
    VVObject* clock = nullptr;
    std::vector<std::string> events;
};

// Notes the event, then empties the handle while the clock is still in the middle of its duration
// setter. That is the situation under test: the setter must be able to finish although its
// caller's handle is gone.
VVErr releaseAtOffsetChange(const VVValue& baton, const VVValue&) {
    auto* releaser = static_cast<Releaser*>(baton[0].pointer());
    releaser->events.push_back("ClockOffsetChanged");
    *releaser->clock = VVObject();
    return kVVErrNone;
}

VVErr noteDurationChange(const VVValue& baton, const VVValue&) {
    static_cast<Releaser*>(baton[0].pointer())->events.push_back("ClockDurationChanged");
    return kVVErrNone;
}

// Builds a callback whose baton is the address of the releaser, so the releaser must outlive every
// notification. The notification name limits the callback to one kind of event. The test ignores
// the returned handle and so relies on the registration to keep the callback alive.
VVObject observerOf(VVObjectBase& subject, VVCallbackFunction function, Releaser& releaser,
                    const char* notification) {
    VVObject callback(VVSymbol("callback"));
    VVObjectBase& c = *callback.instance();
    EXPECT_EQ(kVVErrNone, c.setAttributeValue(VVSymbol("function"),
                                              VVValue(reinterpret_cast<void*>(function))));
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(VVSymbol("baton"), VVValue(static_cast<void*>(&releaser))));
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(VVSymbol("notification"), VVValue(VVSymbol(notification))));
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(callback));
    return callback;
}

} // namespace

TEST_F(VVClockTest, AnObserverReleasingTheClockAtTheOffsetChangeStillHearsTheDuration) {
    Releaser releaser;
    VVObject object(VVSymbol("idle clock"));
    releaser.clock = &object;
    VVObjectBase& subject = *object.instance();
    // Set before any observer is attached; otherwise this first offset change would already
    // release the clock.
    ASSERT_EQ(subject.setAttributeValue(kVVSym_offset, VVValue(500.0)), kVVErrNone);
    observerOf(subject, &releaseAtOffsetChange, releaser, "ClockOffsetChanged");
    observerOf(subject, &noteDurationChange, releaser, "ClockDurationChanged");
    // A duration below the offset lowers the offset first: its notification
    // releases the clock, whose duration is then still set and announced.
    EXPECT_EQ(subject.setAttributeValue(kVVSym_duration, VVValue(100.0)), kVVErrNone);
    // The empty handle proves the release happened during the call. From here on subject may refer
    // to a destroyed clock, so the checks use only the handle and the recorded events.
    EXPECT_FALSE(object.valid());
    EXPECT_EQ(releaser.events,
              (std::vector<std::string>{"ClockOffsetChanged", "ClockDurationChanged"}));
}

// The limit works one way only: a new duration lowers a larger offset, but a new offset is taken
// as given. With a duration of 2000 an offset of 3000 gives position 3000 / 2000 = 1.5, and a
// single notification.
TEST_F(VVClockTest, OffsetIsNotLimitedByTheDuration) {
    ASSERT_EQ(set("duration", VVValue(2000.0)), kVVErrNone);
    VVNotificationLog log(clock(), kNotifications);
    ASSERT_EQ(set("offset", VVValue(3000.0)), kVVErrNone);
    EXPECT_EQ(clock().getOffset(), 3000.0);
    EXPECT_EQ(clock().getDate(), 3000.0);
    EXPECT_EQ(clock().getPosition(), 1.5);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ClockOffsetChanged 3000"});
}

TEST_F(VVClockTest, AnOffsetWithAZeroDurationGivesAFinitePosition) {
    ASSERT_EQ(set("offset", VVValue(40.0)), kVVErrNone); // duration still 0
    // With no duration to divide by, the position is fixed at the end, 1.0, while the date still
    // follows the offset.
    EXPECT_EQ(clock().getPosition(), 1.0);
    EXPECT_EQ(clock().getDate(), 40.0);
}

TEST_F(VVClockTest, SpeedNotifiesOnlyAChange) {
    VVNotificationLog log(clock(), kNotifications);
    // Speed already starts at 1.0, so this set succeeds without being announced. The same holds
    // for the second 2.0 below, which leaves one line for three sets.
    EXPECT_EQ(set("speed", VVValue(1.0)), kVVErrNone);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(set("speed", VVValue(2.0)), kVVErrNone);
    EXPECT_EQ(set("speed", VVValue(2.0)), kVVErrNone);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ClockSpeedChanged 2"});
    EXPECT_EQ(clock().getSpeed(), 2.0);
}

TEST_F(VVClockTest, SettersTakeExactlyOneFloat64) {
    // Gives the clock values that differ from its defaults, so the checks at the end can tell a
    // refused set from one that reset the attribute. The expected position is 250 / 1000 = 0.25.
    ASSERT_EQ(set("duration", VVValue(1000.0)), kVVErrNone);
    ASSERT_EQ(set("offset", VVValue(250.0)), kVVErrNone);
    // Close misses as well as plain ones: an int32, a float32, two float64 values and a symbol.
    // The setters do not convert numbers, so even 5.0f is refused.
    const VVValue refused[] = {VVValue(std::int32_t{5}), VVValue(5.0f), VVValue(1.0, 2.0),
                               VVValue(VVSymbol("fast"))};
    for (const char* attribute : {"duration", "offset", "speed"})
        for (const VVValue& value : refused) {
            SCOPED_TRACE(attribute);
            // One log for each refused value, so a stray notification is reported against the set
            // that caused it.
            VVNotificationLog log(clock(), kNotifications);
            EXPECT_EQ(set(attribute, value), kVVErrGeneric);
            EXPECT_TRUE(log.lines.empty());
        }
    EXPECT_EQ(clock().getDuration(), 1000.0);
    EXPECT_EQ(clock().getOffset(), 250.0);
    EXPECT_EQ(clock().getSpeed(), 1.0);
    EXPECT_EQ(clock().getPosition(), 0.25);
}

TEST_F(VVClockTest, UnitStateIsReadOnly) {
    for (const char* attribute :
         {"name", "version", "author", "stretchable", "running", "paused", "position", "date"}) {
        SCOPED_TRACE(attribute);
        // The answer is the read-only error, not the generic one that a value of the wrong type
        // gets from a writable setter.
        EXPECT_EQ(set(attribute, VVValue(std::int32_t{1})), kVVErrReadOnly);
    }
    EXPECT_FALSE(clock().isRunning());
    // Shows that the refusals above belong to those attributes: this flag can be set from outside.
    EXPECT_EQ(set("infinite", VVValue(true)), kVVErrNone);
    EXPECT_TRUE(clock().isInfinite());
}

TEST_F(VVClockTest, ControlMessagesReachTheUnit) {
    // Sends by name through the object, so the check covers the path from message to overridden
    // method, not just the methods.
    for (const char* message : {"Go", "Pause", "Resume", "Tick", "Stop"})
        EXPECT_EQ(mObject.send(VVSymbol(message)), kVVErrNone);
    EXPECT_EQ(clock().calls, (std::vector<std::string>{"Go", "Pause", "Resume", "Tick", "Stop"}));
}

TEST_F(VVClockTest, CreationArgumentsThatAreNoPointersGiveNoStep) {
    // A unit stepping without a function must not crash; nothing to observe
    // but that the clock is built.
    VVObject object(VVSymbol("idle clock"), VVValue(1.5, VVSymbol("baton")));
    EXPECT_TRUE(object.valid());
}

TEST_F(VVClockTest, OnlyMaxAndSystemAreClockNames) {
    // The match is exact: "System" with a capital is as unknown as "linear" or the empty name.
    const struct {
        const char* name;
        VVErr expected;
    } cases[] = {{"max", kVVErrNone},
                 {"system", kVVErrNone},
                 {"linear", kVVErrValueNotFound},
                 {"", kVVErrValueNotFound},
                 {"System", kVVErrValueNotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VVClockLib::isClockNameAvailable(VVSymbol(c.name)), c.expected);
    }
    // Holds three numbers beforehand, so a final size of 2 shows that the names replace the old
    // content. Their order is part of the check.
    VVValue names(1, 2, 3);
    VVClockLib::getClockNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].symbol(), VVSymbol("max"));
    EXPECT_EQ(names[1].symbol(), VVSymbol("system"));
}

} // namespace
