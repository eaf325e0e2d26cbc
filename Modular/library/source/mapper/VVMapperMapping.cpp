// The mapping of one value: clipping, scaling, the function unit, the send to
// the output, the value and threshold callbacks; and the function unit with
// its library, its parameters and its samples.
#include <algorithm>
#include <memory>

#include "VVAudioObjectBase.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVMapper.h"
#include "VVMapperNames.h"

namespace {

struct ClipRow {
    const VVSymbol& name;
    int mode; // VVMapper::Clip, which is private
};

/// The clip modes by name; any other name clips nothing.
const ClipRow kClipRows[] = {
    {kVVSym_none, 0},
    {kVVSym_low, 1},
    {kVVSym_high, 2},
    {kVVSym_both, 3},
};

/// The attributes of every audio object, which are no parameters of a unit.
bool isAudioBaseAttribute(VVSymbol name) {
    return name == kVVSym_bypass || name == kVVSym_mute || name == kVVSym_maxNumChannels ||
           name == kVVSym_sampleRate;
}

/// Tells callback [now] when now differs from state, which follows it.
void tellCrossing(bool& state, bool now, const VVObject& callback) {
    if (state == now)
        return;
    state = now;
    if (callback.valid()) {
        VVValue ignored;
        (void)callback.send(kVVSym_notify, VVValue(now), ignored); // the owner's answer is its own
    }
}

/// The most samples getFunctionSamples gives (100 steps, and the last sum
/// when rounding leaves it just below the upper bound).
constexpr int kSampleLimit = 101;

} // namespace

VVErr VVMapper::setClipmode(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us
    mClipmode = !value.empty() ? value[0].symbol() : kVVSymEmpty;
    const auto* row = std::find_if(std::begin(kClipRows), std::end(kClipRows),
                                   [&](const ClipRow& r) { return r.name == mClipmode; });
    mClip = row != std::end(kClipRows) ? static_cast<Clip>(row->mode) : Clip::none;
    notifyObservers(mClipmodeRecord, value);
    return kVVErrNone;
}

//==============================================================================
// Mapping.

VVErr VVMapper::processMapping(const VVValue& input, VVValue& output) {
    // Swapped (or equal) bounds clip into [inputMax, inputMin].
    const bool ordered = mInput.maximum > mInput.minimum;
    const double low = ordered ? mInput.minimum : mInput.maximum;
    const double high = ordered ? mInput.maximum : mInput.minimum;
    VVValue scaled;
    for (const VVElement& element : input) {
        double x = 0.0;
        if (mClip != Clip::none && element.isNumerical()) {
            VVElement clipped(element); // clipped in its own type, as the element rules say
            switch (mClip) {
            case Clip::low:
                clipped.cliplow(low);
                break;
            case Clip::high:
                clipped.cliphigh(high);
                break;
            case Clip::both:
                clipped.clip(low, high);
                break;
            case Clip::none:
                break;
            }
            x = clipped.as<double>();
        } else {
            x = element.as<double>();
        }
        scaled.append(x * mInputScale + mInputOffset);
    }
    std::size_t count = input.size();
    if (mInputIndex != 0 && count >= mInputIndex) {
        scaled[0] = scaled[mInputIndex - 1];
        scaled.resize(1);
        count = 1;
    }
    const VVValue* shaped = &scaled;
    VVValue calculated;
    if (mFunctionAudio != nullptr && mFunctionUnit.valid()) {
        // Its code is not examined: what counts is the elements it yields.
        (void)mFunctionAudio->calculate(scaled, calculated);
        shaped = &calculated;
    }
    // A unit that yields fewer elements than it was given is read only as
    // far as it goes.
    const std::size_t available = std::min(count, shaped->size());
    for (std::size_t i = 0; i < available; ++i) {
        const double f = (*shaped)[i].as<double>();
        output.append(mOutputBase + mOutputSpan * (mInverse ? 1.0 - f : f));
    }
    return kVVErrNone;
}

VVErr VVMapper::Map(const VVValue& input, VVValue& output) {
    const VVSelfReference self(*this); // the send and the callbacks may release us
    if (mActive)
        mapAndSend(input, output);
    return kVVErrNone;
}

VVErr VVMapper::receiveValueCallback(const VVValue& baton, const VVValue& data) {
    VVMapper* mapper = static_cast<VVMapper*>(!baton.empty() ? baton[0].pointer() : nullptr);
    if (mapper == nullptr)
        return kVVErrNone;
    // Our own output coming back (the output is the input, or other mappers
    // lead back here): dropped, so the loop ends.
    if (mapper->mMappingThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return kVVErrNone;
    const VVSelfReference self(*mapper); // the send and the callbacks may release us
    // Values may come on a clock's thread while the owner releases us on
    // its own: a release begun there refuses this value, one begun later
    // waits until it is mapped.
    const VVObjectInUse use(*mapper);
    if (use && mapper->mActive) {
        VVValue output;
        mapper->mapAndSend(data, output);
    }
    return kVVErrNone;
}

void VVMapper::mapAndSend(const VVValue& input, VVValue& output) {
    struct MappingMark {
        std::atomic<std::thread::id>& thread;
        std::thread::id outer;
        ~MappingMark() { thread.store(outer, std::memory_order_relaxed); }
    } mark{mMappingThread,
           mMappingThread.exchange(std::this_thread::get_id(), std::memory_order_relaxed)};
    (void)processMapping(input, output); // always kVVErrNone: every input maps
    // The input's comparisons are made before the send: input may be the
    // input parameter's own value, which a loop back through the output
    // changes.
    const bool inputDown = !(VVValue(mInput.thresholdDown) < input);
    const bool inputUp = !(input < VVValue(mInput.thresholdUp));
    send(output);
    if (mValueCallback.valid()) {
        VVValue ignored;
        (void)mValueCallback.send(kVVSym_notify, output, ignored); // the owner's answer is its own
    }
    tellCrossing(mInput.goingDown, inputDown, mInputGoingDownCallback);
    tellCrossing(mInput.goingUp, inputUp, mInputGoingUpCallback);
    tellCrossing(mOutput.goingDown, !(VVValue(mOutput.thresholdDown) < output),
                 mOutputGoingDownCallback);
    tellCrossing(mOutput.goingUp, !(output < VVValue(mOutput.thresholdUp)), mOutputGoingUpCallback);
}

void VVMapper::send(const VVValue& output) {
    const VVObject sender = mOutput.link.object; // held: the delivery may make us let it go
    if (!sender.valid())
        return;
    VVValue ignored;
    if (mRamp == 0) {
        (void)sender.send(kVVSym_Send, output, ignored); // a target's refusal is its own
        return;
    }
    // The parameter copies what it needs; the dictionary lives until the
    // send returns.
    VVDictionaryBase command;
    if (command.setSchema(kVVSym_command) != kVVErrNone || command.setValue(output) != kVVErrNone ||
        command.append(kVVSym_ramp, VVValue(mRamp)) != kVVErrNone)
        return;
    (void)sender.send(kVVSym_Send, VVValue(static_cast<void*>(&command)), ignored);
}

//==============================================================================
// The function unit.

VVErr VVMapper::setFunction(const VVValue& value) {
    const VVSelfReference self(*this); // our observers may release us
    removeFunction();
    mFunction = !value.empty() ? value[0].symbol() : kVVSymEmpty;
    // Only a class of the library, that is tagged "function", is made: the
    // name may come from a file or a peer.
    const bool known =
        std::any_of(mFunctionLibrary.begin(), mFunctionLibrary.end(), [&](const VVElement& e) {
            return e.type() == kVVDataTypeSymbol && e.symbol() == mFunction;
        });
    if (!known || mFunction == kVVSymEmpty)
        return kVVErrGeneric;
    VVObject unit;
    try {
        unit = VVObject(mFunction, VVValue(std::int32_t{1}));
    } catch (const VVException&) {
        return kVVErrGeneric;
    }
    auto* audio = dynamic_cast<VVAudioObjectBase*>(unit.instance());
    if (!unit.valid() || audio == nullptr)
        return kVVErrGeneric;
    mFunctionUnit = unit;
    mFunctionAudio = audio;
    VVValue names;
    if (unit.attributes(names) != kVVErrNone || names.empty()) {
        mFunctionParameters = VVValue(kVVSym_none);
    } else {
        for (const VVElement& element : names) {
            const VVSymbol name = element.symbol();
            // A name the mapper has of its own stays the mapper's: extending
            // it would do nothing, and removing it later would remove ours.
            if (isAudioBaseAttribute(name) || findAttribute(name, nullptr) == kVVErrNone)
                continue;
            if (extendAttribute(name, audio, name) == kVVErrNone)
                mFunctionParameters.append(name);
        }
    }
    notifyObservers(mFunctionRecord, value);
    notifyObservers(mFunctionParametersRecord, mFunctionParameters);
    return kVVErrNone;
}

void VVMapper::removeFunction() {
    if (mFunctionUnit.instance() != nullptr) {
        for (const VVElement& element : mFunctionParameters)
            if (element.symbol() != kVVSym_none)
                // Each was extended by setFunction; a missing one has nothing to remove.
                (void)removeAttribute(element.symbol());
        mFunctionAudio = nullptr;
        mFunctionUnit = VVObject();
        mFunction = kVVSymEmpty;
    }
    mFunctionParameters.clear();
}

VVErr VVMapper::getFunctionLibrary(VVValue& value) {
    mFunctionLibrary.clear();
    const VVErr err = VVObject::GetRegisteredClassNamesForTags(
        mFunctionLibrary, VVValue(vvMapperNames().functionTag));
    value = mFunctionLibrary;
    return err;
}

VVErr VVMapper::getFunctionSamples(VVValue& value) {
    value.clear();
    if (!(mInput.maximum > mInput.minimum))
        return kVVErrNone;
    const double step = (mInput.maximum - mInput.minimum) / 100.0;
    VVValue samples;
    samples.reserve(kSampleLimit);
    double x = mInput.minimum;
    // Bounded: with huge bounds a step may be lost in rounding (x + step == x).
    for (int i = 0; i < kSampleLimit; ++i) {
        samples.append(x);
        const double next = x + step;
        if (!(next < mInput.maximum) || next == x)
            break;
        x = next;
    }
    return processMapping(samples, value);
}
