// What the audio output's signals hold after each vector: the model's vector,
// the crossfade and the gained result, as the copies and the units leave them,
// across streams of vectors, settings changed between vectors, vector size
// changes and a host that processes in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVInputAudio.h"
#include "VVModelTestSupport.h"
#include "VVOutputAudio.h"

namespace {

/// An audio output that shows its signals.
class VVShownOutputAudio : public VVOutputAudio {
public:
    using VVOutputAudio::VVOutputAudio;
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVShownOutputAudio(arguments);
    }
    const VVAudioSignal* inputSignal() const { return mInputSignalPointer; }
    const VVAudioSignal* mixSignal() const { return mMixSignalPointer; }
    const VVAudioSignal* outputSignal() const { return mOutputSignalPointer; }
};

const VVSymbol& shownOutputName() {
    static const VVSymbol sName("ShownOutput.audio");
    return sName;
}

using Samples = std::vector<double>;

/// The samples a signal holds for processing on channel 0.
Samples held(const VVAudioSignal* signal) {
    if (signal == nullptr || signal->getSampleVector(0) == nullptr)
        return {};
    const double* v = signal->getSampleVector(0);
    return Samples(v, v + signal->getFrameCount(0));
}

/// A vector of n samples, different for each seed.
Samples vectorOf(unsigned short n, double seed) {
    Samples v(n);
    for (unsigned short i = 0; i < n; ++i)
        v[i] = seed * (i + 1) - 0.25 * i * i;
    return v;
}

/// The settings of one vector.
struct Settings {
    bool linked = true, inputMute = false, inputBypass = false, outputMute = false;
    double mix = 100.0, gain = 100.0;
};

/// What the model's signals hold after one vector, computed as the units do
/// (the same operations in the same order, so equal bit for bit).
struct Expected {
    Samples mix; ///< empty: the mix signal keeps what it held
    Samples out;
};

Expected expect(const Settings& s, const Samples& host, const Samples& wet) {
    Expected e;
    const std::size_t n = wet.size();
    if (s.outputMute) {
        e.out.assign(n, 0.0);
        return e;
    }
    const double p = static_cast<double>(static_cast<float>(s.mix)) * 0.01;
    const double g = static_cast<double>(static_cast<float>(s.gain)) * 0.01;
    Samples source = wet;
    if (s.linked) {
        e.mix.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double received = s.inputMute || s.inputBypass ? 0.0 : host[i];
            e.mix[i] = s.inputBypass ? host[i] : (1.0 - p) * received + p * wet[i];
        }
        source = e.mix;
    }
    e.out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        e.out[i] = source[i] * g;
    return e;
}

class VVAudioOutputSignalsTest : public VVModelTest {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVProbe::registerClasses();
        ASSERT_EQ(VVClassRegister(shownOutputName(), "output", &VVShownOutputAudio::instantiate),
                  kVVErrNone);
    }
    void SetUp() override {
        VVModelTest::SetUp();
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol("crossfade")), kVVErrNone)
            << "no crossfade unit loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone);
    }

    VVInputAudio* input() const { return static_cast<VVInputAudio*>(in.instance()); }
    VVShownOutputAudio* output() const { return static_cast<VVShownOutputAudio*>(out.instance()); }

    void setUp(unsigned short n) {
        input()->setupAudioSignals(n);
        output()->setupAudioSignals(n, 44100.0);
    }
    void apply(const Settings& s) {
        VVValue ignored;
        if (s.linked)
            ASSERT_EQ(out.send(VVSymbol("Link"), VVValue(in), ignored), kVVErrNone);
        else
            ASSERT_EQ(out.send(VVSymbol("Unlink"), VVValue(), ignored), kVVErrNone);
        ASSERT_EQ(in.instance()->setAttributeValue(kVVSym_mute, VVValue(s.inputMute)), kVVErrNone);
        ASSERT_EQ(in.instance()->setAttributeValue(kVVSym_bypass, VVValue(s.inputBypass)),
                  kVVErrNone);
        ASSERT_EQ(out.instance()->setAttributeValue(kVVSym_mute, VVValue(s.outputMute)),
                  kVVErrNone);
        ASSERT_EQ(out.instance()->setAttributeValue(kVVSym_mix, VVValue(s.mix)), kVVErrNone);
        ASSERT_EQ(out.instance()->setAttributeValue(kVVSym_gain, VVValue(s.gain)), kVVErrNone);
    }
    /// One vector of n samples through the input and the output, checked
    /// against what the units compute.
    void processAndCheck(const Settings& s, unsigned short n, double seed) {
        const Samples host = vectorOf(n, seed);
        const Samples wet = vectorOf(n, -3.0 * seed);
        const Samples mixBefore = held(output()->mixSignal());
        Samples hostBuffer = host;
        Samples wetBuffer = wet;
        Samples result(n, 99.0);
        input()->process(hostBuffer.data(), nullptr, n);
        output()->process(wetBuffer.data(), result.data(), n);
        wetBuffer.assign(n, -7.0); // the host reuses its buffer
        const Expected e = expect(s, host, wet);
        EXPECT_EQ(result, e.out);
        EXPECT_EQ(held(output()->inputSignal()), wet);
        EXPECT_EQ(held(output()->outputSignal()), e.out);
        EXPECT_EQ(held(output()->mixSignal()), e.mix.empty() ? mixBefore : e.mix);
    }

    VVObject in{kVVSym_InputAudio};
    VVObject out{shownOutputName()};
};

} // namespace

TEST_F(VVAudioOutputSignalsTest, EveryVectorOfAStreamLeavesWhatTheUnitsLeave) {
    struct Case {
        const char* name;
        Settings settings;
    };
    const Case cases[] = {
        {"defaults: all wet, unity gain", {}},
        {"crossfade and gain", {true, false, false, false, 50.0, 80.0}},
        {"crossfade at unity gain", {true, false, false, false, 25.0, 100.0}},
        {"no link: gain only", {false, false, false, false, 50.0, 50.0}},
        {"no link, unity gain", {false, false, false, false, 50.0, 100.0}},
        {"bypassed input", {true, false, true, false, 50.0, 80.0}},
        {"bypassed input, unity gain", {true, false, true, false, 50.0, 100.0}},
        {"muted input", {true, true, false, false, 30.0, 120.0}},
        {"muted output", {true, false, false, true, 50.0, 80.0}},
        {"zero gain", {true, false, false, false, 50.0, 0.0}},
    };
    // 7 samples: one block of four and a remainder.
    for (const unsigned short n : {7, 64}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " samples");
            setUp(n);
            apply(c.settings);
            for (int vector = 0; vector < 4; ++vector) {
                SCOPED_TRACE(vector);
                processAndCheck(c.settings, n, 1.0 + vector);
            }
        }
    }
}

// The settings change between vectors, from the message thread: each vector
// follows the ones set before it.
TEST_F(VVAudioOutputSignalsTest, SettingsChangedBetweenVectorsTakeEffectAtTheNext) {
    const Settings steps[] = {
        {true, false, false, false, 50.0, 80.0},  {true, false, false, false, 20.0, 80.0},
        {true, false, false, true, 20.0, 80.0},   {true, false, false, false, 20.0, 80.0},
        {true, false, true, false, 20.0, 150.0},  {true, false, false, false, 20.0, 150.0},
        {true, true, false, false, 70.0, 100.0},  {false, false, false, false, 70.0, 60.0},
        {true, false, false, false, 100.0, 60.0}, {true, false, true, true, 0.0, 60.0},
        {true, false, false, false, 0.0, 60.0},
    };
    constexpr unsigned short kSize = 16;
    setUp(kSize);
    int index = 0;
    for (const Settings& s : steps) {
        SCOPED_TRACE(index++);
        apply(s);
        processAndCheck(s, kSize, 0.5 * index);
    }
    // "Mix" as a message does what the attribute does.
    Settings viaMessage = steps[0];
    apply(viaMessage);
    VVValue ignored;
    ASSERT_EQ(out.send(VVSymbol("Mix"), VVValue(35.0), ignored), kVVErrNone);
    viaMessage.mix = 35.0;
    processAndCheck(viaMessage, kSize, 9.0);
}

// The host may change its vector size; set up again or not, the signals hold
// what the new size gives, and nothing reads or writes past a vector (the
// suite runs under the address sanitiser too).
TEST_F(VVAudioOutputSignalsTest, VectorSizeChangesKeepEverySignalSound) {
    const Settings s{true, false, false, false, 40.0, 90.0};
    apply(s);
    for (const unsigned short n : {8, 64, 5, 512, 8}) {
        SCOPED_TRACE(n);
        setUp(n);
        for (int vector = 0; vector < 3; ++vector)
            processAndCheck(s, n, 2.0 + vector);
    }

    // A vector of another size than the one set up: the model's copy follows
    // it, and what the units then compute covers the common samples.
    setUp(8);
    processAndCheck(s, 8, 1.0);
    for (const unsigned short n : {4, 16}) {
        SCOPED_TRACE(n);
        const Samples host = vectorOf(n, 3.0);
        Samples wet = vectorOf(n, -2.0);
        Samples result(n, 99.0);
        input()->process(const_cast<double*>(host.data()), nullptr, n);
        output()->process(wet.data(), result.data(), n);
        EXPECT_EQ(held(output()->inputSignal()), wet);
        const std::size_t common = std::min<std::size_t>(n, 8);
        const Expected e = expect(s, host, wet);
        for (std::size_t i = 0; i < common; ++i)
            EXPECT_EQ(result[i], e.out[i]) << i;
    }
    // Set up again, the stream goes on in one pass.
    setUp(8);
    processAndCheck(s, 8, 4.0);

    // The linked input set up for another size than the output: the crossfade
    // covers what both hold.
    input()->setupAudioSignals(16);
    output()->setupAudioSignals(8, 44100.0);
    const Samples host = vectorOf(16, 1.5);
    Samples wet = vectorOf(8, 2.5);
    Samples result(8, 99.0);
    for (int vector = 0; vector < 2; ++vector) {
        input()->process(const_cast<double*>(host.data()), nullptr, 16);
        output()->process(wet.data(), result.data(), 8);
        const Expected e = expect(s, Samples(host.begin(), host.begin() + 8), wet);
        EXPECT_EQ(result, e.out);
        EXPECT_EQ(held(output()->mixSignal()), e.mix);
    }
}

// A host may hand the same buffer as in and out: the model's vector is kept
// before the result overwrites it.
TEST_F(VVAudioOutputSignalsTest, AHostProcessingInPlaceGetsTheResult) {
    const Settings s{true, false, false, false, 60.0, 70.0};
    constexpr unsigned short kSize = 12;
    setUp(kSize);
    apply(s);
    for (int vector = 0; vector < 3; ++vector) {
        SCOPED_TRACE(vector);
        const Samples host = vectorOf(kSize, 1.0 + vector);
        const Samples wet = vectorOf(kSize, 5.0 - vector);
        Samples buffer = wet;
        input()->process(const_cast<double*>(host.data()), nullptr, kSize);
        output()->process(buffer.data(), buffer.data(), kSize);
        const Expected e = expect(s, host, wet);
        EXPECT_EQ(buffer, e.out);
        EXPECT_EQ(held(output()->inputSignal()), wet);
        EXPECT_EQ(held(output()->mixSignal()), e.mix);
    }
}
