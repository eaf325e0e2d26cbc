// A mapper bound to parameters of the local application: its bounds follow
// the parameters' ranges, values flow from the input to the output, it waits
// for parameters that come later, loops end, and a released mapper (or one
// whose manager lets go of it) calls nothing more.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVMapperManager.h"
#include "VVMapperTestSupport.h"
#include "VVStandInClockTickAll.h"
#include "file/VVXmlTestFile.h"

namespace {

// Binds mappers to objects at addresses of the local application and checks what arrives at both
// ends. A test usually creates parameters, sets "output" and "input" on a mapper, sends a command
// to the input, and compares what the mapper's recorder received with the value the output now
// holds. Binding an input that has a value maps that value at once, so tests that count values
// clear the recorders first. Addresses outlive a loop's round, so loops remove them before using
// them again. Further tests use an echoing object for loops that a parameter would cut by itself,
// and managers whose mappers come from XML.
class VVMapperTest : public VVMapperFixture {
protected:
    // Joins low bound, high bound, lower and upper threshold of one side into one string, so a
    // single comparison covers all four. side is the prefix of the attribute names: "input" gives
    // "inputMin".
    static std::string bounds(VVRecordedMapper& m, const char* side) {
        const std::string s(side);
        return describe(m.get((s + "Min").c_str())) + " " + describe(m.get((s + "Max").c_str())) +
               " " + describe(m.get((s + "ThresholdDown").c_str())) + " " +
               describe(m.get((s + "ThresholdUp").c_str()));
    }
};

// A range of low and high. Its 127 differs from the 1 a mapper starts with, so a bound taken from
// the parameter can be told from an initial one.
const VVValue kMidi(0.0, 127.0);

} // namespace

TEST_F(VVMapperTest, AnInputParameterGivesItsRangeAfterItsValueIsMapped) {
    const VVObject in = parameterAt("/in", kMidi);
    // Sent before the binding, so that the mapper finds a value when it is bound.
    ASSERT_EQ(command(in, VVValue(63.5)), kVVErrNone);
    VVRecordedMapper m;
    ASSERT_EQ(m.set("input", VVValue(sym("/in.0"))), kVVErrNone);
    // The ".0" is dropped, and the address still finds the parameter created as "/in".
    EXPECT_EQ(describe(m.get("input")), "s/in");
    // The current value, mapped with the bounds 0 and 1 in force before the range.
    ASSERT_EQ(m.value.received.size(), 1u);
    // With both sides at 0 to 1 the value passes unchanged. Had the range been taken first, this
    // would be 63.5 / 127 = 0.5, the result of the same value further down.
    EXPECT_EQ(describe(m.value.received[0]), "f63.500000");
    EXPECT_EQ(bounds(m, "input"), "f0.000000 f127.000000 f0.000000 f127.000000");
    EXPECT_EQ(describe(m.map(VVValue(63.5))), "f0.500000");

    // The bounds and thresholds follow the range...
    ASSERT_EQ(in.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(-1.0, 10.0)),
              kVVErrNone);
    EXPECT_EQ(bounds(m, "input"), "f-1.000000 f10.000000 f-1.000000 f10.000000");
    // ...until a bound is set by hand.
    ASSERT_EQ(m.set("inputMin", VVValue(2.0)), kVVErrNone);
    ASSERT_EQ(in.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 20.0)), kVVErrNone);
    // One bound set by hand stops the whole side from following: the high bound stays 10 and the
    // thresholds stay -1 and 10, though the range is now 0 to 20.
    EXPECT_EQ(bounds(m, "input"), "f2.000000 f10.000000 f-1.000000 f10.000000");
}

TEST_F(VVMapperTest, AnInputCreatedLaterFillsTheBoundsStillUnset) {
    struct Case {
        const char* name;
        const char* handMin; // set after "input", before the parameter exists
        VVValue range;
        std::string expected;
    };
    // A bound set while the mapper waits is kept, but the other one is still filled from the
    // range. In the second case the high bound becomes 127, while the thresholds keep their
    // initial 0 and 1.
    const Case cases[] = {
        {"follows", nullptr, kMidi, "f0.000000 f127.000000 f0.000000 f127.000000"},
        {"hand-set low bound stays", "0.5", kMidi, "f0.500000 f127.000000 f0.000000 f1.000000"},
        {"three elements: the range observer takes two", nullptr, VVValue(2.0, 9.0, 1.0),
         "f2.000000 f9.000000 f2.000000 f9.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVRecordedMapper m;
        ASSERT_EQ(m.set("input", VVValue(sym("/later"))), kVVErrNone);
        if (c.handMin != nullptr) {
            ASSERT_EQ(m.set("inputMin", VVValue(std::stod(c.handMin))), kVVErrNone);
        }
        // Nothing stood at the address until now; creating the parameter completes the binding
        // that "input" asked for.
        const VVObject later = parameterAt("/later", c.range);
        EXPECT_EQ(bounds(m, "input"), c.expected);
        ASSERT_EQ(command(later, VVValue(9.0)), kVVErrNone);
        EXPECT_FALSE(m.value.received.empty()); // bound: its values arrive
        // The next round needs the address free again, or its mapper would bind at once instead of
        // waiting.
        removeAt("/later");
    }
}

TEST_F(VVMapperTest, AnEmptyOrNumericInputIsRefusedAndUnbinds) {
    // The two rounds cover an empty symbol and a value that is no address.
    for (const VVValue& refused : {VVValue(kVVSymEmpty), VVValue(5.0)}) {
        SCOPED_TRACE(describe(refused));
        const VVObject in = parameterAt("/in", kMidi);
        VVRecordedMapper m;
        ASSERT_EQ(m.set("input", VVValue(sym("/in"))), kVVErrNone);
        // Leaves the mapper waiting at an address without a parameter, after it was bound to one.
        // The refused value below has to end both.
        ASSERT_EQ(m.set("input", VVValue(sym("/waiting"))), kVVErrNone);
        // An error here does not mean that nothing changed: the former address is cleared, and
        // "input" reads back as an empty symbol.
        EXPECT_EQ(m.set("input", refused), kVVErrGeneric);
        EXPECT_EQ(describe(m.get("input")), "s");
        m.clear();
        ASSERT_EQ(command(in, VVValue(3.0)), kVVErrNone);
        EXPECT_TRUE(m.value.received.empty());
        // Nothing waits any more either.
        const VVObject waiting = parameterAt("/waiting", VVValue(0.0, 50.0));
        // Still the 127 learned from "/in": unbinding keeps the bounds, and the 50 of the
        // parameter created just now is not taken.
        EXPECT_EQ(describe(m.get("inputMax")), "f127.000000");
        removeAt("/waiting");
        removeAt("/in");
    }
}

TEST_F(VVMapperTest, ANewAddressStopsFollowingTheFormerParametersRange) {
    // Input and output keep the same rule, so one body runs for both with attribute names built
    // from side.
    for (const char* side : {"input", "output"}) {
        SCOPED_TRACE(side);
        const VVObject a = parameterAt("/a", kMidi);
        VVRecordedMapper m;
        const std::string s(side);
        // Bound to a parameter, then to an address where nothing is yet.
        ASSERT_EQ(m.set(side, VVValue(sym("/a"))), kVVErrNone);
        ASSERT_EQ(m.set(side, VVValue(sym("/nothing"))), kVVErrNone);
        ASSERT_EQ(a.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 50.0)),
                  kVVErrNone);
        // The 127 taken from "/a" remains although that range now ends at 50: the mapper has left
        // "/a", and "/nothing" has no range to give.
        EXPECT_EQ(describe(m.get((s + "Max").c_str())), "f127.000000");
        // Waiting at one address, then bound to a parameter at another.
        const VVObject b = parameterAt("/b", VVValue(0.0, 10.0));
        ASSERT_EQ(m.set(side, VVValue(sym("/b"))), kVVErrNone);
        // Neither the 127 nor the wait at "/nothing" keeps the new parameter's range from being
        // taken.
        EXPECT_EQ(describe(m.get((s + "Max").c_str())), "f10.000000");
        const VVObject nothing = parameterAt("/nothing", VVValue(0.0, 99.0));
        // A wait that had survived the move to "/b" would put 99 here.
        EXPECT_EQ(describe(m.get((s + "Max").c_str())), "f10.000000");
        for (const char* address : {"/a", "/b", "/nothing"})
            removeAt(address);
    }
}

TEST_F(VVMapperTest, ValuesFlowFromTheInputToTheOutput) {
    const VVObject in = parameterAt("/in", kMidi);
    const VVObject out = parameterAt("/out", VVValue(0.0, 10.0));
    VVObject mapper(kVVSym_Mapper); // without callbacks
    // Bound before the input, so the output's range is in place when the first value is mapped.
    ASSERT_EQ(mapper.instance()->setAttributeValue(sym("output"), VVValue(sym("/out"))),
              kVVErrNone);
    VVValue outputMax;
    ASSERT_EQ(mapper.instance()->getAttributeValue(sym("outputMax"), outputMax), kVVErrNone);
    EXPECT_EQ(describe(outputMax), "f10.000000");
    ASSERT_EQ(mapper.instance()->setAttributeValue(sym("input"), VVValue(sym("/in"))), kVVErrNone);
    ASSERT_EQ(command(in, VVValue(127.0)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(out)), "f10.000000");
    ASSERT_EQ(command(in, VVValue(31.75)), kVVErrNone);
    // 31.75 / 127 = 0.25, and a quarter of the output range 0 to 10 is 2.5.
    EXPECT_EQ(describe(valueOf(out)), "f2.500000");
    // An output parameter registered later receives the next value.
    const VVObject late = parameterAt("/late", VVValue(0.0, 2.0));
    ASSERT_EQ(mapper.instance()->setAttributeValue(sym("output"), VVValue(sym("/late"))),
              kVVErrNone);
    ASSERT_EQ(command(in, VVValue(127.0)), kVVErrNone);
    // The top of the input lands on the top of the new range, 0 to 2. The former output gets
    // nothing more and keeps 2.5.
    EXPECT_EQ(describe(valueOf(late)), "f2.000000");
    EXPECT_EQ(describe(valueOf(out)), "f2.500000");
}

TEST_F(VVMapperTest, ARampReachesTheOutputParameterAsACommand) {
    // Time moves here by calls of tickAll, which makes the ramp's position after a number of ticks
    // exact.
    VVStandInTickedClocks ticked{ZELMIO_TEST_EXTENSIONS_DIR, {"system", "max"}};
    ASSERT_TRUE(ticked.isActive());
    const VVStandInTickAll tickAll = VVStandInClockTickAll("system", ZELMIO_TEST_EXTENSIONS_DIR);
    ASSERT_NE(tickAll, nullptr);
    const VVObject out = parameterAt("/out");
    // The ramp has to run on the clock that tickAll drives, or the ticks below would not move it.
    ASSERT_EQ(out.instance()->setAttributeValue(kVVSym_rampDrive, VVValue(sym("system"))),
              kVVErrNone);
    // Fixes the value the ramp starts from.
    ASSERT_EQ(command(out, VVValue(0.0)), kVVErrNone);
    VVRecordedMapper m;
    ASSERT_EQ(m.set("output", VVValue(sym("/out"))), kVVErrNone);
    ASSERT_EQ(m.set("ramp", VVValue(std::uint32_t{500})), kVVErrNone);
    // map returns the target at once; the ramp concerns the output parameter alone.
    EXPECT_EQ(describe(m.map(VVValue(1.0))), "f1.000000");
    EXPECT_EQ(describe(valueOf(out)), "f0.000000"); // the ramp has started, not jumped
    EXPECT_EQ(kVVErrNone, tickAll(10));             // 200 of 500 ms, in steps of 20 ms
    // 200 / 500 of the way from 0 to 1.
    EXPECT_EQ(describe(valueOf(out)), "f0.400000");
    // Thirty ticks in all are 600 ms, past the end of the ramp, and the value stops at its target.
    EXPECT_EQ(kVVErrNone, tickAll(20));
    EXPECT_EQ(describe(valueOf(out)), "f1.000000");
}

TEST_F(VVMapperTest, FeedbackLoopsThroughParametersEnd) {
    // A mapper whose output is its own input maps once per outside value;
    // the parameter itself drops the command that comes back while it
    // reports its value.
    const VVObject a = parameterAt("/a");
    VVRecordedMapper self;
    ASSERT_EQ(self.set("inverse", VVValue(true)), kVVErrNone);
    ASSERT_EQ(self.set("output", VVValue(sym("/a"))), kVVErrNone);
    ASSERT_EQ(self.set("input", VVValue(sym("/a"))), kVVErrNone);
    // Drops what was recorded while the mapper was being bound, so the count below starts at zero.
    self.clear();
    ASSERT_EQ(command(a, VVValue(0.2)), kVVErrNone);
    ASSERT_EQ(self.value.received.size(), 1u);
    // Inverted between 0 and 1: 1 - 0.2 = 0.8.
    EXPECT_EQ(describe(self.value.received[0]), "f0.800000");
    // The 0.8 came back as a command while the parameter was still reporting 0.2, so it was
    // dropped.
    EXPECT_EQ(describe(valueOf(a)), "f0.200000");
    // The refusal is wanted for its effect: it unbinds this mapper, which would otherwise answer
    // the values sent to "/a" in the second half.
    ASSERT_EQ(self.set("input", VVValue(kVVSymEmpty)), kVVErrGeneric);

    // Two mappers, a to b and b to a.
    const VVObject b = parameterAt("/b");
    VVRecordedMapper ab;
    VVRecordedMapper ba;
    ASSERT_EQ(ab.set("output", VVValue(sym("/b"))), kVVErrNone);
    ASSERT_EQ(ab.set("inverse", VVValue(true)), kVVErrNone);
    ASSERT_EQ(ba.set("output", VVValue(sym("/a"))), kVVErrNone);
    ASSERT_EQ(ab.set("input", VVValue(sym("/a"))), kVVErrNone);
    ASSERT_EQ(ba.set("input", VVValue(sym("/b"))), kVVErrNone);
    ab.clear();
    ba.clear();
    // ab turns 0.3 into 0.7 for "/b", and ba passes 0.7 on to "/a". That parameter is still
    // reporting 0.3 and drops it, so the circle ends after one value each.
    ASSERT_EQ(command(a, VVValue(0.3)), kVVErrNone);
    EXPECT_EQ(ab.value.received.size(), 1u);
    EXPECT_EQ(ba.value.received.size(), 1u);
    EXPECT_EQ(describe(valueOf(b)), "f0.700000");
    EXPECT_EQ(describe(valueOf(a)), "f0.300000");
}

namespace {

/// An object whose "value" takes every value it is set to, also while it
/// tells its observers of the previous one (unlike a parameter).
class VVEcho : public VVObjectBase {
public:
    explicit VVEcho(const VVValue& arguments) : VVObjectBase(arguments) {
        (void)registerAttribute(kVVSym_value, kVVDataTypeValue, &mValue, &VVEcho::setValue);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new VVEcho(arguments); }
    // Stores first and notifies last, so an observer may set a new value from within the
    // notification and that one stays. Set to 0.2 with an observer that answers 0.8, the object
    // ends at 0.8, because nothing is written after the observers return.
    VVErr setValue(const VVValue& value) {
        mValue = value;
        VVAttribute* record = nullptr;
        if (findAttribute(kVVSym_value, &record) == kVVErrNone)
            (void)record->sendNotification(kVVSym_notify, value);
        // The value counts as set even when the record was not found and nobody was told.
        return kVVErrNone;
    }
    VVValue mValue;
};

} // namespace

// The result is ignored, so a repeated run in the same process does not fail here.
TEST_F(VVMapperTest, FeedbackLoopsThroughObjectsThatEchoEnd) {
    (void)VVClassRegister(sym("Echo"), "test", &VVEcho::instantiate); // once per process
    const struct {
        const char* name;
        bool pair;
    } cases[] = {{"self", false}, {"pair", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VVObject a(sym("Echo"));
        const VVObject b(sym("Echo"));
        VVNode* node = nullptr;
        bool newInstance = false;
        ASSERT_EQ(directory->VVNodeCreate(VVAddress("/echo/a"), a, nullptr, &node, &newInstance),
                  kVVErrNone);
        ASSERT_EQ(directory->VVNodeCreate(VVAddress("/echo/b"), b, nullptr, &node, &newInstance),
                  kVVErrNone);
        VVRecordedMapper first;
        VVRecordedMapper second;
        ASSERT_EQ(first.set("inverse", VVValue(true)), kVVErrNone);
        ASSERT_EQ(first.set("output", VVValue(sym(c.pair ? "/echo/b" : "/echo/a"))), kVVErrNone);
        ASSERT_EQ(first.set("input", VVValue(sym("/echo/a"))), kVVErrNone);
        // In the "self" round the second mapper stays unbound, which is why it is expected to
        // receive nothing.
        if (c.pair) {
            ASSERT_EQ(second.set("output", VVValue(sym("/echo/a"))), kVVErrNone);
            ASSERT_EQ(second.set("input", VVValue(sym("/echo/b"))), kVVErrNone);
        }
        first.clear();
        second.clear();
        // In the pair, first sends 0.8 to b, second passes it to a, and a notifies first again
        // while first is still mapping 0.2. The mapper has to break the circle itself, as these
        // objects accept whatever comes back.
        ASSERT_EQ(a.instance()->setAttributeValue(kVVSym_value, VVValue(0.2)), kVVErrNone);
        // Each mapper maps the outside value once; what comes back is dropped.
        ASSERT_EQ(first.value.received.size(), 1u);
        EXPECT_EQ(describe(first.value.received[0]), "f0.800000");
        EXPECT_EQ(second.value.received.size(), c.pair ? 1u : 0u);
        // The returned 0.8 is kept, unlike with a parameter, which would still hold 0.2.
        EXPECT_EQ(describe(valueOf(a)), "f0.800000");
        // The next round registers new objects at the same addresses.
        removeAt("/echo");
    }
}

TEST_F(VVMapperTest, AReleasedMapperIsFreedAndCallsNothing) {
    const VVObject in = parameterAt("/in");
    const VVObject out = parameterAt("/out");
    ASSERT_EQ(command(out, VVValue(0.0)), kVVErrNone);
    auto m = std::make_unique<VVRecordedMapper>();
    VVRecorder freeing("objectFreeing");
    // Registered while the handle is still there; the notification is the evidence that the mapper
    // was really freed.
    ASSERT_EQ(m->object.registerObserverForNotifications(freeing.object()), kVVErrNone);
    ASSERT_EQ(m->set("input", VVValue(sym("/in"))), kVVErrNone);
    ASSERT_EQ(m->set("output", VVValue(sym("/out"))), kVVErrNone);
    ASSERT_EQ(command(in, VVValue(0.5)), kVVErrNone);
    ASSERT_FALSE(m->value.received.empty());
    EXPECT_EQ(describe(valueOf(out)), "f0.500000");

    // The recorders stay; only the owner's handle goes.
    VVRecorder& value = m->value;
    // The mapper's links to "/in" and "/out" must not count as owners, or the object would live on
    // after this line.
    m->object = VVObject();
    EXPECT_EQ(freeing.received.size(), 1u); // freed although still bound
    value.received.clear();
    // A mapper still listening would show 0.9 in the recorder or at the output.
    ASSERT_EQ(command(in, VVValue(0.9)), kVVErrNone);
    EXPECT_TRUE(value.received.empty());
    EXPECT_EQ(describe(valueOf(out)), "f0.500000");
}

TEST_F(VVMapperTest, DroppingTheManagersListStopsItsMappers) {
    const VVObject in = parameterAt("/in");
    const VVObject out = parameterAt("/out");
    VVObject manager(kVVSym_MapperManager);
    VVXmlTestFile file("mapper-stop");
    std::ofstream(file.path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                             << "<mapper input=\"/in\" output=\"/out\"/>\n</zelmio>\n";
    ASSERT_EQ(file.call(kVVSym_Read, manager), kVVErrNone);
    ASSERT_EQ(command(in, VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(out)), "f0.500000");
    // The list held the mappers, so emptying it has to free them and cut their bindings. A
    // surviving one would carry the next 0.7 to the output.
    ASSERT_EQ(manager.send(sym("New")), kVVErrNone);
    ASSERT_EQ(command(in, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(out)), "f0.500000");
}

TEST_F(VVMapperTest, AReloadedListKeepsHandSetBoundsAndFunctionParameters) {
    const VVObject in = parameterAt("/in", kMidi);
    const VVObject out = parameterAt("/out", VVValue(0.0, 10.0));
    VVObject manager(kVVSym_MapperManager);
    VVXmlTestFile file("mapper-reload");
    std::ofstream(file.path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                             << "<mapper input=\"/in\" output=\"/out\"/>\n</zelmio>\n";
    ASSERT_EQ(file.call(kVVSym_Read, manager), kVVErrNone);
    {
        // The block limits the life of this value, which refers to the mapper; beyond it the
        // mapper belongs to the manager alone.
        const VVValue read = static_cast<VVMapperManager*>(manager.instance())->getMappers();
        ASSERT_EQ(read.size(), 1u);
        VVObjectBase& mapper = *read[0].object();
        // Set by hand after the binding, so it differs from the 0 that the range of "/in" gave.
        ASSERT_EQ(mapper.setAttributeValue(sym("inputMin"), VVValue(10.0)), kVVErrNone);
        ASSERT_EQ(mapper.setAttributeValue(sym("outputMax"), VVValue(5.0)), kVVErrNone);
        ASSERT_EQ(mapper.setAttributeValue(sym("function"), VVValue(sym("power"))), kVVErrNone);
        ASSERT_EQ(mapper.setAttributeValue(sym("exponent"), VVValue(3.0)), kVVErrNone);
    } // the manager holds the only handle, so a new read frees this mapper
    ASSERT_EQ(file.call(kVVSym_Write, manager), kVVErrNone);
    // Binding again brings back the ranges 0 to 127 and 0 to 10. The bounds in the file have to be
    // applied after that, or 10 and 5 would be overwritten.
    ASSERT_EQ(file.call(kVVSym_Read, manager), kVVErrNone);

    const VVValue again = static_cast<VVMapperManager*>(manager.instance())->getMappers();
    ASSERT_EQ(again.size(), 1u);
    const VVObject reloaded(again[0].object());
    for (const auto& [attribute, expected] :
         {std::pair{"inputMin", "f10.000000"}, std::pair{"inputMax", "f127.000000"},
          std::pair{"outputMin", "f0.000000"}, std::pair{"outputMax", "f5.000000"},
          std::pair{"exponent", "f3.000000"}, std::pair{"input", "s/in"}}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(describe(valueOf(reloaded, sym(attribute))), expected);
    }
    // (68.5 - 10) / (127 - 10) = 58.5 / 117 = 0.5, which holds only if the low bound of 10
    // survived the reload.
    ASSERT_EQ(command(in, VVValue(68.5)), kVVErrNone); // half way from 10 to 127
    EXPECT_EQ(describe(valueOf(out)), "f0.625000");    // 5 * 0.5^3
}

namespace {

/// A value callback that lets go of the mapper's only handle, as an owner
/// that frees itself when it hears a value would.
VVErr releaseTheMapper(const VVValue& baton, const VVValue&) {
    *static_cast<VVObject*>(baton[0].pointer()) = VVObject();
    // Control goes back from here into the mapper that has just lost its only handle, so it has to
    // last until its own call has ended.
    return kVVErrNone;
}

} // namespace

TEST_F(VVMapperTest, AnOwnerMayReleaseTheMapperFromItsValueCallback) {
    const VVObject in = parameterAt("/in");
    const VVObject out = parameterAt("/out");
    // Without a value at "/in", binding the input would have nothing to map and the callback would
    // not run there.
    ASSERT_EQ(command(in, VVValue(0.3)), kVVErrNone);
    ASSERT_EQ(command(out, VVValue(0.0)), kVVErrNone);
    // The callback gets the address of this variable as its baton, so it must stay in place for as
    // long as values can arrive.
    VVObject handle;
    VVObject callback(sym("callback"));
    ASSERT_EQ(callback.instance()->setAttributeValue(
                  kVVSym_function, VVValue(reinterpret_cast<void*>(&releaseTheMapper))),
              kVVErrNone);
    ASSERT_EQ(
        callback.instance()->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&handle))),
        kVVErrNone);
    // The function and the baton are set on the callback before the mapper receives it.
    handle = VVObject(kVVSym_Mapper, VVValue(callback));
    VVRecorder freeing("objectFreeing");
    ASSERT_EQ(handle.registerObserverForNotifications(freeing.object()), kVVErrNone);
    // Set first, because the mapper is already gone when the call that sets "input" returns.
    ASSERT_EQ(handle.instance()->setAttributeValue(sym("output"), VVValue(sym("/out"))),
              kVVErrNone);
    ASSERT_EQ(handle.instance()->setAttributeValue(sym("input"), VVValue(sym("/in"))),
              kVVErrNone); // maps /in's value, and the callback lets go
    EXPECT_FALSE(handle.valid());
    // Exactly one notification: letting go from within the callback frees the mapper once.
    EXPECT_EQ(freeing.received.size(), 1u);
    ASSERT_EQ(command(in, VVValue(0.5)), kVVErrNone);
    // Asks only that 0.5 did not arrive. Whether the earlier 0.3 still reached the output before
    // the release is left open.
    EXPECT_NE(describe(valueOf(out)), "f0.500000");
}
