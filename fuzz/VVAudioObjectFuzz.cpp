// Creates one audio class by name (the library's ten and the plug-ins'
// "gain" and "soundfile.loader") with fuzzed creation arguments, then runs a
// fuzzed sequence of operations on it: set any of its attributes, send any of
// its messages, read an attribute, calculate, change the signals, and process
// between them. Every value is drawn from a table of extremes (NaN, infinities,
// huge and negative numbers, counts just past 16 bits, empty values, symbols,
// strings, errors, booleans, null and object pointers) combined into values of
// up to three elements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVBuffer.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObjectBase.h"
#include "VVSampleMatrix.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Reads the input byte by byte; 0 once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) noexcept : mData(data), mSize(size) {}
    bool empty() const noexcept { return mPosition >= mSize; }
    std::uint8_t next() noexcept { return empty() ? 0 : mData[mPosition++]; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

const char* const kClassNames[] = {
    "array",    "audiosignal", "audiosignalarray", "buffer",       "dcblock", "delay",
    "operator", "mixer",       "multimixer",       "samplematrix", "gain",    "soundfile.loader",
};

/// The table of extremes, made once the symbols can be interned.
const std::vector<VVElement>& extremes() {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static const std::vector<VVElement> sTable = {
        VVElement(std::int32_t{0}),
        VVElement(std::int32_t{1}),
        VVElement(std::int32_t{-1}),
        VVElement(std::int32_t{2}),
        VVElement(std::int32_t{8}),
        VVElement(std::int32_t{100}),
        VVElement(std::int32_t{4096}),
        VVElement(std::int32_t{65535}),
        VVElement(std::int32_t{65536}),
        VVElement(std::numeric_limits<std::int32_t>::min()),
        VVElement(std::numeric_limits<std::int32_t>::max()),
        VVElement(std::numeric_limits<std::int64_t>::min()),
        VVElement(std::numeric_limits<std::uint64_t>::max()),
        VVElement(std::uint16_t{65535}),
        VVElement(std::uint8_t{255}),
        VVElement(kNaN),
        VVElement(kInfinity),
        VVElement(-kInfinity),
        VVElement(1e300),
        VVElement(-1e300),
        VVElement(0.5),
        VVElement(-0.0),
        VVElement(-3.7),
        VVElement(44100.0),
        VVElement(std::numeric_limits<double>::denorm_min()),
        VVElement(static_cast<float>(kNaN)),
        VVElement(true),
        VVElement(false),
        VVElement(VVSymbol("")),
        VVElement(kVVSym_gain),
        VVElement(kVVSym_ramp),
        VVElement(kVVSym_sine),
        VVElement(kVVSym_float64),
        VVElement(VVSymbol("/dev/null")),
        VVElement(VVSymbol("/")),
        VVElement(VVSymbol("/nonexistent/file.wav")),
        VVElement(kVVErrInvalidValue),
        VVElement(kVVErrGeneric),
        VVElement(static_cast<void*>(nullptr)),
    };
    return sTable;
}

/// One element of the table of extremes, or (one pick in 41) a pointer to
/// the object under test: the only pointer an object may be handed.
VVElement extremeElement(std::uint8_t pick, VVObjectBase* self) {
    const std::vector<VVElement>& table = extremes();
    const std::size_t index = pick % (table.size() + 1);
    return index < table.size() ? table[index] : VVElement(static_cast<void*>(self));
}

/// A value of 0 to 3 extreme elements, or a string, chosen by the input.
VVValue extremeValue(Bytes& bytes, VVObjectBase* self) {
    const std::uint8_t shape = bytes.next();
    VVValue value;
    if (shape % 8 == 7) {
        value = VVValue(VVString("a string, not a symbol"));
        return value;
    }
    for (int i = 0, count = shape % 4; i < count; ++i)
        value.push_back(extremeElement(bytes.next(), self));
    return value;
}

/// The names of an object's attributes or messages; "test" is left out (the
/// self-tests build minutes of audio on purpose).
std::vector<VVSymbol> namesOf(const VVValue& names) {
    const VVSymbol test("test");
    std::vector<VVSymbol> symbols;
    for (const VVElement& name : names)
        if (name.type() == kVVDataTypeSymbol && name.symbol() != test)
            symbols.push_back(name.symbol());
    return symbols;
}

/// Whether a value is a channel count that is valid but large (9 to 65535).
/// Memory and time grow with it: a processor array builds an instance per
/// channel, a delay a line per channel, a signal a vector per channel, so
/// thousands of channels take seconds and gigabytes per run. The tests cover
/// such counts; the fuzzer keeps them small to stay fast, and still sends the
/// counts that are refused (negative, NaN, past 16 bits).
bool isLargeCount(const VVValue& value) {
    if (value.empty() || !value[0].isNumerical())
        return false;
    const double count = value[0].as<double>();
    return count > 8.0 && count < 65536.0;
}

/// Whether setting attribute of target to value asks for many channels or
/// instances (see isLargeCount).
bool asksForManyChannels(const VVObjectBase* target, const VVSymbol& attribute,
                         const VVValue& value) {
    static const VVSymbol kSize("size");
    const bool countsChannels = attribute == kVVSym_maxNumChannels ||
                                (target->getName() == kVVSym_array && attribute == kSize);
    return countsChannels && isLargeCount(value);
}

struct Release {
    VVObjectBase* object = nullptr;
    ~Release() { (void)VVObjectBaseRelease(&object); } // the run ends either way
};

/// Processes one vector through an audio object: the two signals of the run
/// (which the input may have changed), or just the output.
void process(VVObjectBase* object, VVAudioSignal* in, VVAudioSignal* out, std::uint8_t form) {
    auto* audio = dynamic_cast<VVAudioObjectBase*>(object);
    if (audio == nullptr || in == nullptr || out == nullptr)
        return;
    if (form % 3 == 0)
        (void)audio->process(*in, *out);
    else if (form % 3 == 1)
        (void)audio->process(*out);
    else
        (void)audio->process(*in, *in, *out);
}

/// The matrices a buffer handed out through "checkOutMatrix"; the fuzzer
/// checks them back in before the buffer goes, as every reader must.
using CheckedOut = std::vector<VVSampleMatrix*>;

void keepCheckedOut(const VVSymbol& message, const VVValue& output, CheckedOut& checkedOut) {
    static const VVSymbol kCheckOut("checkOutMatrix");
    if (message == kCheckOut && !output.empty() && output[0].pointer() != nullptr)
        checkedOut.push_back(static_cast<VVSampleMatrix*>(output[0].pointer()));
}

void checkIn(VVObjectBase* object, CheckedOut& checkedOut) {
    if (auto* buffer = dynamic_cast<VVBuffer*>(object))
        for (VVSampleMatrix* matrix : checkedOut)
            (void)buffer->checkInMatrix(matrix);
    checkedOut.clear();
}

/// Runs one operation on target, which is the object under test or one of
/// the signals.
void operate(Bytes& bytes, VVObjectBase* target, VVObjectBase* self, CheckedOut& checkedOut) {
    VVValue attributeNames;
    VVValue messageNames;
    if (target->getAttributeNames(attributeNames) != kVVErrNone ||
        target->getMessageNames(messageNames) != kVVErrNone)
        std::abort(); // every object can list its names
    const std::vector<VVSymbol> attributes = namesOf(attributeNames);
    const std::vector<VVSymbol> messages = namesOf(messageNames);
    const std::uint8_t kind = bytes.next() % 4;
    const std::uint8_t which = bytes.next();
    if (kind == 0 && !attributes.empty()) {
        const VVSymbol& attribute = attributes[which % attributes.size()];
        const VVValue value = extremeValue(bytes, self);
        if (!asksForManyChannels(target, attribute, value))
            (void)target->setAttributeValue(attribute, value);
    } else if (kind == 1 && !messages.empty()) {
        const VVValue input = extremeValue(bytes, self);
        VVValue output = extremeValue(bytes, self);
        const VVSymbol& message = messages[which % messages.size()];
        (void)target->sendMessage(message, input, output);
        keepCheckedOut(message, output, checkedOut);
    } else if (kind == 2 && !attributes.empty()) {
        VVValue value;
        (void)target->getAttributeValue(attributes[which % attributes.size()], value);
    } else if (auto* audio = dynamic_cast<VVAudioObjectBase*>(target)) {
        VVValue y;
        (void)audio->calculate(extremeValue(bytes, self), y);
    }
}

} // namespace

// Shapes of up to 2 GB are valid, and a few of them at once would exceed the
// fuzzer's memory limit. Blocks above 32 MB are refused instead (the nothrow
// allocations of matrices and signals then answer null), so the paths that
// report kVVErrAllocFailed run, and the memory a run holds stays bounded.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=32";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVDSPInit(ZELMIO_FUZZ_EXTENSIONS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const VVSymbol className(kClassNames[bytes.next() % std::size(kClassNames)]);
    const VVValue arguments = extremeValue(bytes, nullptr);
    if (isLargeCount(arguments))
        return 0; // the first creation argument is a channel count
    Release object;
    if (VVObjectBaseInstantiate(className, &object.object, arguments) != kVVErrNone ||
        object.object == nullptr)
        return 0;

    Release in;
    Release out;
    // A signal that could not be made stays null, which ends the run below.
    (void)VVObjectBaseInstantiate(kVVSym_audiosignal, &in.object, std::uint16_t{2});
    (void)VVObjectBaseInstantiate(kVVSym_audiosignal, &out.object, std::uint16_t{2});
    auto* input = dynamic_cast<VVAudioSignal*>(in.object);
    auto* output = dynamic_cast<VVAudioSignal*>(out.object);
    if (input == nullptr || output == nullptr)
        return 0;
    (void)input->allocWithVectorSize(16);
    (void)output->allocWithVectorSize(16);

    // At most 64 operations, so one input stays quick. Operations reach the
    // object under test and, less often, the two signals it processes.
    CheckedOut checkedOut;
    for (int step = 0; step < 64 && !bytes.empty(); ++step) {
        const std::uint8_t op = bytes.next() % 8;
        if (op < 2)
            process(object.object, input, output, bytes.next());
        else if (op == 2)
            operate(bytes, input, object.object, checkedOut);
        else if (op == 3)
            operate(bytes, output, object.object, checkedOut);
        else
            operate(bytes, object.object, object.object, checkedOut);
    }
    process(object.object, input, output, 0);
    checkIn(object.object, checkedOut);
    return 0;
}
