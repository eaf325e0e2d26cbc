/// The mapper area: "Mapper" maps the value of one namespace parameter onto
/// another, and "MapperManager" (VVMapperManager.h) keeps an ordered list of
/// mappers that it writes to and reads from a mapper list XML file.
///
/// A mapper listens to the "value" at its "input" address through a
/// "Receiver" of its own, scales each value from the input range to 0..1,
/// passes it through an optional function unit (a class tagged "function"),
/// scales it onto the output range and sends it through a "Sender" of its own
/// to its "output" address; it also hands the result to a value callback and
/// tells four threshold callbacks when the input or the output crosses a
/// threshold. Its bounds follow the "rangeBounds" of the parameters found at
/// its input and output until they are set by hand. An input or output that
/// does not exist yet is waited for through a "Receiver" of its "created".
///
/// States of each side: unset (empty address, no inner object), waiting
/// (addressed, watching "created"), bound (values flow; the range is followed
/// while the bounds were not set by hand).
///
/// Threads: no lock and no thread of its own. Setters run on the caller's
/// thread; values, creations and range changes arrive on the thread that
/// changed the parameter or the namespace, inside that object's notification.
/// A value that comes back to the mapper on the same thread while it maps one
/// (its output feeding its input, directly or through other mappers) is
/// dropped, so feedback loops end.
///
/// Life: the inner receivers reach the mapper through a plain pointer, so
/// they keep no reference on it; releasing the mapper's last handle unbinds
/// its receivers and sender before it is freed, and no callback of the mapper
/// is called afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVCallback.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;
class VVAudioObjectBase;

/// The registered class "Mapper" (tags "mapper"). Created by class name with
/// up to five callback objects, in this order: value, input going down, input
/// going up, output going down, output going up (elements that are not
/// objects, and those past the fifth, are ignored).
///
/// Attributes: "input", "inputMin", "inputMax", "inputIndex",
/// "inputThresholdDown", "inputThresholdUp", "output", "outputMin",
/// "outputMax", "outputThresholdDown", "outputThresholdUp", "active",
/// "clipmode", "inverse", "functionLibrary" (read-only), "function",
/// "functionParameters" (read-only), "functionSamples" (read-only), "ramp";
/// while a function unit lives, one more attribute per parameter of the unit.
/// Setting an attribute to an empty value sets its initial value.
/// Message: "Map" (hidden).
class VVMapper : public VVObjectBase {
public:
    /// Registers "Mapper" with the tags "mapper".
    static VVErr registerClass();
    /// A new mapper built from the arguments; null when its attributes could
    /// not be registered.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVMapper(const VVValue& arguments);
    /// Removes the function parameters, unbinds and releases the inner
    /// receivers and the sender (their callbacks are disarmed first).
    ~VVMapper() override;

    //==========================================================================
    // Sides.

    /// "input": element 0 as an address (a ".0" instance dropped); the bounds
    /// then follow the range of the parameter found there. Any previous
    /// range and creation observers are dropped at once. A "Data" present
    /// now gives its "rangeBounds" (two elements or more) to the bounds and
    /// the thresholds, after its current value has been mapped; otherwise
    /// the mapper waits for an object to be registered there (kVVErrNone).
    /// An empty value or a non-symbol element 0 unbinds the input and
    /// answers kVVErrGeneric; kVVErrInstantiationFailed when no "Receiver"
    /// can be made; else the error of addressing the receiver, if any.
    VVErr setInput(const VVValue& value);
    /// "output": as setInput, with a "Sender" in place of the receiver.
    VVErr setOutput(const VVValue& value);
    /// "inputMin", "inputMax", "outputMin", "outputMax": element 0 as a
    /// float64 (0 for none). The side's bounds stop following its
    /// parameter's range until its address is set again; the thresholds
    /// stay. The attribute's observers are told. kVVErrNone.
    VVErr setInputMin(const VVValue& value);
    VVErr setInputMax(const VVValue& value);
    VVErr setOutputMin(const VVValue& value);
    VVErr setOutputMax(const VVValue& value);
    /// "active": element 0 as a boolean (false for none); an inactive mapper
    /// stays bound and drops the values it receives. kVVErrNone.
    VVErr setActive(const VVValue& value);
    /// "clipmode": element 0 when it is a symbol ("none", "low", "high",
    /// "both"; any other clips nothing), else the empty symbol. kVVErrNone.
    VVErr setClipmode(const VVValue& value);

    //==========================================================================
    // Mapping.

    /// "Map": nothing while inactive; otherwise maps input, appends the
    /// result to output, sends it to the output (as a command dictionary
    /// with the "ramp" time when that is not 0), notifies the value callback
    /// and then the threshold callbacks whose state changed. kVVErrNone.
    VVErr Map(const VVValue& input, VVValue& output);
    /// The mapping alone: clip, scale to 0..1, select "inputIndex", the
    /// function unit, scale onto the output range (reversed when "inverse").
    /// Appends float64 elements to output; sends and calls nothing.
    /// kVVErrNone. No allocation for values of up to four elements.
    VVErr processMapping(const VVValue& input, VVValue& output);

    //==========================================================================
    // The function unit.

    /// "function": element 0 when it is a symbol. The former unit and its
    /// attributes go first. A name found in "functionLibrary" (as last
    /// filled) makes a unit of that class with [1], and its attributes other
    /// than "bypass", "mute", "maxNumChannels" and "sampleRate" (and names
    /// the mapper has of its own) become attributes of the mapper, listed in
    /// "functionParameters" (["none"] for a unit without attributes).
    /// kVVErrGeneric, with no unit and "function" holding the name, for a
    /// name outside the library or a unit that cannot be made.
    VVErr setFunction(const VVValue& value);
    /// "functionLibrary": refilled with the classes tagged "function".
    VVErr getFunctionLibrary(VVValue& value);
    /// "functionSamples": about 100 inputs evenly from "inputMin" towards
    /// "inputMax", mapped; empty when inputMax <= inputMin.
    VVErr getFunctionSamples(VVValue& value);

    //==========================================================================
    // The scaling coefficients, derived from the bounds.

    double getInputScale() const noexcept { return mInputScale; }
    double getInputOffset() const noexcept { return mInputOffset; }
    double getOutputSpan() const noexcept { return mOutputSpan; }
    double getOutputBase() const noexcept { return mOutputBase; }

    //==========================================================================
    // The functions the inner receivers' callbacks call; the baton's element
    // 0 points to the mapper (null once the mapper is gone). kVVErrNone
    // unless said otherwise.

    /// A new value of the input parameter: mapped and sent while active.
    static VVErr receiveValueCallback(const VVValue& baton, const VVValue& data);
    /// An object registered at the input (output) address: its range fills
    /// the bounds still unset (0 and 1 count as unset) or all of them while
    /// they follow the range, then its range is followed. The directory's
    /// error when no node is at the address.
    static VVErr inputCreationCallback(const VVValue& baton, const VVValue& data);
    static VVErr outputCreationCallback(const VVValue& baton, const VVValue& data);
    /// A new range at the input (output): taken as bounds and thresholds
    /// while they follow the range.
    static VVErr inputRangeCallback(const VVValue& baton, const VVValue& data);
    static VVErr outputRangeCallback(const VVValue& baton, const VVValue& data);

private:
    /// What clipmode resolves to.
    enum class Clip : std::uint8_t { none, low, high, both };

    /// An inner receiver or sender with the callback it calls us through.
    struct Link {
        VVObject object;
        VVObject callback; ///< empty for a sender
    };

    /// One side of the mapping (input or output).
    struct Side {
        VVAddress address;
        double minimum = 0.0;
        double maximum = 1.0;
        double thresholdDown = 0.0;
        double thresholdUp = 1.0;
        bool goingDown = false;
        bool goingUp = false;
        bool followRange = false;
        bool isInput = true;
        Link link;          ///< the "Receiver" of "value" (input) or the "Sender"
        Link observer;      ///< the "Receiver" of "created"
        Link rangeObserver; ///< the "Receiver" of "rangeBounds"
        VVAttribute* minimumRecord = nullptr;
        VVAttribute* maximumRecord = nullptr;
    };

    VVErr registerAttributes();
    VVErr setSide(Side& side, const VVValue& value);
    VVErr setBound(Side& side, double Side::*bound, VVAttribute* record, const VVValue& value);
    /// Makes the link (when missing) and gives it address with attribute.
    VVErr addressLink(Link& link, VVSymbol className, VVCallbackFunction function,
                      bool callbackReturnsValue, VVAddress address, VVSymbol attribute);
    VVErr observeCreation(Side& side);
    VVErr observeRange(Side& side);
    VVErr takeCreatedRange(Side& side, const VVValue& data);
    void takeRange(Side& side, const VVValue& range);
    /// The bodies of the creation (range) callbacks, for the side of the
    /// mapper that baton names.
    static VVErr createdOn(Side VVMapper::*side, const VVValue& baton, const VVValue& data);
    static VVErr rangeOn(Side VVMapper::*side, const VVValue& baton, const VVValue& data);
    void scale(Side& side) noexcept;
    void scaleInput() noexcept;
    void scaleOutput() noexcept;
    /// Map's steps after the activity test; the feedback guard lives here.
    void mapAndSend(const VVValue& input, VVValue& output);
    void send(const VVValue& output);
    void removeFunction();
    void notifyObservers(VVAttribute* record, const VVValue& value);
    /// Disarms the callback, unbinds and releases the link.
    static void release(Link& link);

    Side mInput;
    Side mOutput;
    std::uint32_t mInputIndex = 0;
    bool mActive = true;
    bool mInverse = false;
    Clip mClip = Clip::none;
    VVValue mFunctionLibrary;
    VVSymbol mFunction;
    VVValue mFunctionParameters;
    std::uint32_t mRamp = 0;
    VVSymbol mClipmode;

    VVObject mValueCallback;
    VVObject mInputGoingDownCallback;
    VVObject mInputGoingUpCallback;
    VVObject mOutputGoingDownCallback;
    VVObject mOutputGoingUpCallback;

    double mInputScale = 1.0;
    double mInputOffset = 0.0;
    double mOutputSpan = 1.0;
    double mOutputBase = 0.0;

    VVObject mFunctionUnit;
    VVAudioObjectBase* mFunctionAudio = nullptr; ///< mFunctionUnit as an audio object

    VVAttribute* mActiveRecord = nullptr;
    VVAttribute* mClipmodeRecord = nullptr;
    VVAttribute* mFunctionRecord = nullptr;
    VVAttribute* mFunctionParametersRecord = nullptr;

    /// The thread mapping a value now (none when idle): a value arriving on
    /// it meanwhile is our own output fed back.
    std::atomic<std::thread::id> mMappingThread{};
    /// The first failure of the constructor's registrations.
    VVErr mConstructionError = kVVErrNone;
};
