/// The data object: the parameter, message or return of a model. One typed
/// value with a default, a step size, range bounds and a clip mode, a
/// repetition filter, a unit of a unit family and a ramp.
///
/// Registered as "Data" (tag "data"), created with its service as [symbol]
/// ("parameter", "message" or "return"; anything else gives the empty
/// service). A data object is itself a "callback": every accepted value is
/// handed to its function (the host) and then notified to the observers of
/// its attribute "value", the notification "initialized" [int32 1] coming
/// first at a parameter's first output.
///
/// Every value enters through "Command" ([value..., unit?, "ramp", time?], or
/// [pointer to a command dictionary]) and the typed command of the data's
/// "type"; the typed setter of "value" refuses, converts, filters, stores,
/// clips and outputs. Setting "type" installs the three typed methods.
///
/// Threads: no lock. Commands come from the caller's thread, ramp steps from
/// the thread of the clock that drives the ramp; the object relies on its
/// callers not to overlap, and rejects re-entry from within its own output
/// (kVVErrGeneric). Releasing a data object, or replacing its ramp, stops a
/// running ramp first, so no step reaches a freed object. A host function or
/// observer may release the last handle during an output: the output still
/// reaches the observers, and the object is freed when the call that made
/// the output (command, setter, Init, ramp step) ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VVBase.h"
#include "VVCallback.h"
#include "VVDataRampLink.h"
#include "VVDataRange.h"
#include "VVDataUnit.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;
class VVDictionaryBase;

/// The ramp's step callback of every data object: baton is the data object,
/// values the ramp's count current values (valid during the call only). Sets
/// "value" to them through the attribute interface (converted from the unit
/// of the command that started the ramp, if any) and follows the ramp's
/// "running" into "rampStatus". Runs on the clock's thread.
void VVDataRampCallback(void* baton, unsigned int count, double* values);

class VVData : public VVCallback {
public:
    /// Registers "Data" with the tag "data". kVVErrNone, or the registry's
    /// refusal when the name is taken.
    static VVErr registerClass();
    /// A new data object built from arguments; name is not used.
    static VVObjectBase* instantiate(VVSymbol name, VVValue arguments);

    /// A "generic" data object with the defaults: value [0.0], default [0.0],
    /// step [0.1], bounds [0.0, 1.0], clip mode "none", no ramp, no unit.
    explicit VVData(const VVValue& arguments);
    /// Stops a running ramp, then releases the ramp and the converters.
    ~VVData() override;

    VVData(const VVData&) = delete;
    VVData& operator=(const VVData&) = delete;

    //==========================================================================
    // Plain accessors (attributes of the same names).

    /// kVVErrGeneric, out untouched, until the first output; then the value.
    VVErr getValue(VVValue& out);
    VVErr getValueDefault(VVValue& out);
    VVErr getValueStepsize(VVValue& out);
    /// Each stores as documented per attribute, notifies the attribute's
    /// observers with the value as received and answers kVVErrNone.
    VVErr setValueDefault(const VVValue& value);
    VVErr setValueStepsize(const VVValue& value);
    VVErr setTags(const VVValue& value);
    /// First element as int32 (floats truncated); 0 for an empty value.
    VVErr setPriority(const VVValue& value);
    /// First element when a symbol, else the empty symbol.
    VVErr setDescription(const VVValue& value);
    /// First element as a boolean (numbers truncated, then against 0);
    /// false for an empty value or a non-number.
    VVErr setRepetitionsFilter(const VVValue& value);
    VVErr setActive(const VVValue& value);
    /// The whole value; for an "integer" data every float element becomes an
    /// int32 (truncated). Observers receive the stored form.
    VVErr setRangeBounds(const VVValue& value);
    /// First element when a symbol, else the empty symbol; not checked.
    VVErr setRangeClipmode(const VVValue& value);
    /// Elements 0 and 1 as int16; a missing element keeps its old bound.
    /// Notifies nobody.
    VVErr setInstanceBounds(const VVValue& value);
    /// Stores the drive (first element when a symbol) and sets the ramp up
    /// again (rampSetup); answers the set-up's code.
    VVErr setRampDrive(const VVValue& value);

    /// Sends "notify" with value to the observers of the attribute
    /// attributeName; kVVErrNone also when there is no such attribute.
    VVErr notifyObservers(VVSymbol attributeName, const VVValue& value);

    //==========================================================================
    // Types: the setter of "type" and the Init methods.

    /// Installs the typed methods of the type named by value's first symbol
    /// and resets value, default, step size and bounds as the type asks.
    /// kVVErrNone for "integer", "decimal", "array", "string", "boolean",
    /// "none" and for the type in force; any other name makes the data
    /// "generic" and answers kVVErrGeneric (no ramp set-up, no notification).
    VVErr setType(const VVValue& value);
    /// The Init methods: clear "initialized", command the default when the
    /// type accepts it, then notify "initialized" [boolean]. kVVErrNone.
    VVErr NoneInit();
    VVErr GenericInit();
    VVErr BooleanInit();
    VVErr IntegerInit();
    VVErr DecimalInit();
    VVErr ArrayInit();
    VVErr StringInit();

    //==========================================================================
    // Typed value setting, clipping and output.

    /// The setter of "integer", "decimal" and "array". kVVErrGeneric (busy or
    /// inactive), kVVErrInvalidValue (an "integer" or "decimal" value whose
    /// first element is no number; under a clip mode a NaN, or an infinity
    /// under "wrap" or "fold": nothing stored), else kVVErrNone (also for a
    /// repetition, which outputs nothing). An empty value outputs the stored
    /// one again.
    VVErr setIntegerDecimalArrayValue(const VVValue& value);
    /// The setter of "boolean": one element, booleanized. kVVErrGeneric (busy
    /// or inactive), kVVErrInvalidValue (a first element that is neither a
    /// number nor a boolean, or more than one element: the old value is then
    /// output again), else kVVErrNone.
    VVErr setBooleanValue(const VVValue& value);
    /// The setter of "string": a non-symbol value becomes the symbol of its
    /// text form; non-empty bounds list the accepted symbols. A symbol they do
    /// not list is not stored, the old value is output again and
    /// kVVErrInvalidValue answered. kVVErrGeneric when busy or inactive.
    VVErr setStringValue(const VVValue& value);
    /// The setter of "none": outputs the (empty) value; kVVErrGeneric when
    /// busy or inactive.
    VVErr setNoneValue(const VVValue& value);
    /// The setter of "generic": stores a non-empty value whole, clips and
    /// outputs. kVVErrGeneric when busy or inactive; kVVErrInvalidValue,
    /// nothing stored, for what the clip mode cannot place (as above).
    VVErr setGenericValue(const VVValue& value);
    /// Clips the stored value in place by "rangeClipmode" and "rangeBounds"
    /// ("none", "low", "high", "both", "wrap", "fold"; others clip nothing).
    /// Only numeric elements change, each in its own type. A mode whose bound
    /// is missing from "rangeBounds" clips nothing; "wrap" and "fold" with
    /// equal bounds give that bound. kVVErrNone.
    VVErr clipValue();
    /// Outputs the stored value: "initialized" first (a parameter's first
    /// output), then the host callback, then the observers of "value".
    /// kVVErrNone.
    VVErr returnValue();

    /// The kind checks of the setters and the Init methods.
    bool checkBooleanType(const VVValue& value) const;
    bool checkIntegerType(const VVValue& value) const;
    bool checkIntegerDecimalArrayType(const VVValue& value) const;
    bool checkArrayType(const VVValue& value) const;
    bool checkStringType(const VVValue& value) const;

    //==========================================================================
    // Commands.

    /// What a command holds: its value and, when it names them, its unit and
    /// its ramp time (the keys of a command dictionary).
    struct CommandParts {
        CommandParts() noexcept {}
        /// A command that is its value whole, with no unit and no ramp.
        explicit CommandParts(const VVValue& whole) : value(whole) {}
        VVValue value;
        VVValue unit;
        VVValue ramp;
        bool hasUnit = false;
        bool hasRamp = false;
    };

    /// The message "Command": parses the command (or takes the dictionary a
    /// leading pointer element points to) and runs the typed command.
    /// kVVErrInvalidValue for a leading pointer that is not a live command
    /// dictionary; otherwise the typed command's code. A numeric command in a
    /// unit the converter refuses answers the converter's error, changing
    /// nothing (a running ramp goes on). output is not written.
    VVErr Command(const VVValue& input, VVValue& output);
    /// "Inc" and "Dec": [], [count] or [count, "ramp", time] steps of
    /// "valueStepsize", sent to the data object as a "Command".
    /// kVVErrGeneric for a "string" data or an empty step size (nothing is
    /// sent); otherwise the command's code.
    VVErr Inc(const VVValue& input, VVValue& output);
    VVErr Dec(const VVValue& input, VVValue& output);

    //==========================================================================
    // Units and ramps.

    /// The setter of "dataspace" (VVDataUnit::setFamily): notified when
    /// taken; a refused family (or a missing "dataspace" class) answers the
    /// unit's code, nobody notified.
    VVErr setDataspace(const VVValue& value);
    /// The setter of "dataspaceUnit" (VVDataUnit::setUnit): notified when
    /// taken; without converters, or refused, the unit's code, nobody
    /// notified.
    VVErr setDataspaceUnit(const VVValue& value);
    /// Builds the ramp for the type and the drive: stops and drops the old
    /// ramp, then makes a new "Ramp" for the numeric and boolean types with
    /// a clock drive (deferred to the first command that asks for a ramp
    /// when the drive names a clock and no function is set, as nothing about
    /// it could fail or show before). kVVErrNone, or the code of a failure (no "Ramp" class,
    /// a drive or function the ramp refuses); the drive stays stored.
    VVErr rampSetup();
    /// The setter of "rampFunction": gives the ramp its function and borrows
    /// the function unit's attributes (not those the data object has of its
    /// own). kVVErrNone, or the ramp's refusal of the function.
    /// kVVErrGeneric, nothing changed or made, for a name other than "none"
    /// that is no class tagged "function".
    VVErr setRampFunction(const VVValue& value);
    /// Forward to the ramp's "Set", "Target", "Slide" and "Go" and answer its
    /// code; kVVErrGeneric without a ramp.
    VVErr RampSet(const VVValue& input, VVValue& output);
    VVErr RampTarget(const VVValue& input, VVValue& output);
    VVErr RampSlide(const VVValue& input, VVValue& output);
    VVErr RampGo(const VVValue& input, VVValue& output);

    /// Appends the cells of the data object's row of a model reference page
    /// to the write buffer of the text handler given as [object].
    /// kVVErrGeneric when the element holds no text handler.
    VVErr WriteAsText(const VVValue& input, VVValue& output);

    /// The Init message's method of the type in force.
    VVErr Init();

private:
    friend void VVDataRampCallback(void* baton, unsigned int count, double* values);
    friend struct VVDataTypeRow;

    /// The typed commands, called by Command with the parts of the command
    /// it parsed or was handed; they may change the parts.
    VVErr IntegerDecimalArrayCommand(CommandParts& command);
    VVErr BooleanCommand(CommandParts& command);
    VVErr StringCommand(CommandParts& command);
    VVErr GenericCommand(CommandParts& command);
    VVErr NoneCommand(CommandParts& command);
    /// IntegerDecimalArrayCommand's road for a "decimal" command of one
    /// number (it can name no unit and no ramp time), x being that number.
    VVErr DecimalNumberCommand(double x);

    using Setter = VVErr (VVData::*)(const VVValue&);
    using CommandMethod = VVErr (VVData::*)(CommandParts&);
    using InitMethod = VVErr (VVData::*)();

    /// setIntegerDecimalArrayValue and returnValue for callers that hold a
    /// self reference already (Command, the setters).
    VVErr setNumericValue(const VVValue& value);
    /// setNumericValue of [x] on a "decimal" with no unit in force: clipped
    /// and filtered as a number, no value built.
    VVErr setDecimalNumber(double x);
    VVErr output();
    /// The setter of "value": the typed setter in force.
    VVErr setValue(const VVValue& value);
    /// Init's common road: clear "initialized", command the default when
    /// accepted, notify "initialized" [boolean].
    VVErr initWith(bool commandDefault);
    /// Steps by sign × "valueStepsize" (Inc +1, Dec -1).
    VVErr step(const VVValue& input, double sign);
    /// Sets the declared element type of the three value records.
    void declareValueType(VVDataType type);
    /// Follows the ramp's "running" into "rampStatus", notifying a change;
    /// sends "Stop" to a ramp that ended when stopEnded.
    void updateRampStatus(bool stopEnded);
    /// Sets "rampStatus" true (notifying a change) just before the ramp's
    /// clock is sent "Go": a clock stepping on a thread of its own may give
    /// the final step before "Go" has even returned, and that step must find
    /// the status true to report the end after the start, never before it.
    void reportRampStart();
    /// Sends "notify" with value to the observers of the record attributeName
    /// (no copy of the record made); the flag form sends [boolean flag].
    void notifyRecord(VVSymbol attributeName, VVValue& value);
    void notifyRecord(VVSymbol attributeName, bool flag);
    /// The record in force of name (shared or this object's own), or null.
    /// While one of this object's ramp steps runs it is looked up under
    /// mRecordsLock, which the changes of records made while a ramp may run
    /// (the borrowed attributes) hold too; those changes add and remove other
    /// names only, so the record found stays valid for the step.
    VVAttribute* recordOf(VVSymbol name);
    /// Registers a borrowed attribute (see setRampFunction) under mRecordsLock.
    /// mRecordsLock held, or nothing held when no ramp was ever made (no
    /// step can run then).
    std::unique_lock<std::mutex> lockRecords();
    VVErr registerBorrowed(VVSymbol name, VVDataType type);
    /// The accessors of "rampStatus" (read-only to others).
    VVErr getRampStatus(VVValue& value);
    VVErr refuseSet(const VVValue& value);
    /// The accessors of the attributes kept in the rare part (or in short
    /// form): they read and write as the default accessors of a member would.
    VVErr getTags(VVValue& value);
    VVErr getInstanceBounds(VVValue& value);
    VVErr getRampFunctionParameters(VVValue& value);
    VVErr refuseValueSet(const VVValue& value);
    VVErr getRampDriveDefault(VVValue& value);
    VVErr setRampDriveDefault(const VVValue& value);
    VVErr getRampFunction(VVValue& value);
    /// "rampDriveDefault" and "rampFunction" as they stand.
    VVSymbol rampDriveDefault() const noexcept;
    VVSymbol rampFunction() const noexcept { return mRare ? mRare->rampFunction : kVVSym_none; }
    /// "valueStepsize" as it stands.
    VVValue valueStepsize() const;
    /// "valueStepsize" becomes a copy of value, without a notification.
    void storeValueStepsize(const VVValue& value);
    /// "instanceBounds" back to [int16 0, int16 -1].
    void resetInstanceBounds() noexcept;
    /// The stored value becomes a copy of value.
    void storeValue(const VVValue& value);
    /// False when a clip mode is set and value holds a NaN, or an infinity
    /// under "wrap" or "fold": no mode can place those in the range, and the
    /// setters refuse them with kVVErrInvalidValue.
    bool canClip(const VVValue& value) const;
    /// Stops the ramp's clock, if there is a ramp.
    void stopRamp();
    /// Stops a running ramp, then releases it; answers whether "rampStatus"
    /// was true.
    bool releaseRamper();
    /// Removes the borrowed function attributes.
    void removeBorrowedAttributes();
    /// Whether a command's ramp can run: kVVErrNone; atOnce set (and a line
    /// logged) when the drive names no clock, the command then setting its
    /// value at once; kVVErrInstantiationFailed when the ramp's function unit
    /// could not be made.
    VVErr checkRamper(bool& atOnce);
    /// Whether the data has a ramp, made or still to be made.
    bool hasRamper() const noexcept { return mRampLink.exists(); }
    /// The ramp, made first when it was deferred; an empty handle without one.
    VVObject& ramper();
    /// Makes the ramp for mRampDrive (VVDataRampLink::make), the records
    /// lock first.
    VVErr makeRamper();
    /// Makes mRecordsLock unless it exists.
    void makeRecordsLock();
    /// The ramp for mRampDrive, stepping to VVDataRampCallback with us.
    VVDataRampLink::Recipe rampRecipe() noexcept {
        return {mRampDrive, &VVDataRampCallback, this};
    }
    /// After a command stopped a running ramp: lowers "rampStatus" (notifying
    /// the change), asking the ramp only when it was started from outside.
    void settleRampStatus();
    /// Starts a ramp from the stored value to target over time; with a unit
    /// the ramp runs in that unit.
    VVErr startRamp(const VVValue& target, const VVValue* unit, std::int32_t time);
    /// The accessors of an attribute borrowed from the ramp's function unit:
    /// they go through the ramp's "functionParameterValue".
    VVErr getBorrowed(const VVAttribute& attribute, VVValue& value);
    VVErr setBorrowed(const VVAttribute& attribute, const VVValue& value);

    /// The numeric types, read on every command instead of comparing mType.
    enum class Numeric : std::uint8_t { none, integer, decimal, array };

    VVSymbol mType; // first: it fills the callback's padding
    VVValue mValue;
    VVValue mValueDefault;
    /// Follow mType (set together in setType).
    Numeric mNumeric = Numeric::none;
    bool mIsString = false;
    /// "valueStepsize" in one byte while it is one of the values the types
    /// give it; another value lives in the rare part.
    enum class Stepsize : std::uint8_t { tenth, int32One, none, other };
    Stepsize mStepsize = Stepsize::tenth;
    std::int32_t mPriority = 0;
    VVSymbol mDescription;
    bool mRepetitionsFilter = false;
    bool mActive = true;
    bool mInitialized = false;
    bool mIsSending = false;
    VVSymbol mRampDrive; // here: it fills the flags' padding
    /// "rangeBounds" and "rangeClipmode", and the clipping by them.
    VVDataRange mRange;
    bool mDynamicInstances = false;
    /// "instanceBounds" [low, high], in short form: two int16, an element
    /// still as built ([int32 0, int32 -1]) marked by its bit in
    /// mInstanceBoundsInt32 (bit 0 low, bit 1 high).
    std::int16_t mInstanceBounds[2] = {0, -1};
    std::uint8_t mInstanceBoundsInt32 = 0b11;
    /// Written by the commands and by the steps, which may run on the
    /// clock's thread from the moment the ramp is started.
    std::atomic<bool> mRampStatus{false};
    /// The value being set comes in a command's unit: the setter converts it
    /// through mUnit. Set only around the ramp's steps (and the
    /// typed command's own conversion), never left set for a later direct set.
    bool mIsOverridingDataspaceUnit = false;
    /// The unit of the ramp under way, when it was started with one.
    bool mRampInCommandUnit = false;
    /// A forwarded "Go" started the ramp without raising "rampStatus".
    bool mRampStartedOutside = false;
    /// The ramp steps running now (on any thread): recordOf takes the lock
    /// only while there is one.
    std::atomic<std::uint32_t> mStepsUnderWay{0};
    /// "dataspace" and "dataspaceUnit", and the conversion of a command's unit.
    VVDataUnit mUnit;
    VVSymbol mService;

    /// The ramp, made at once or on first need.
    VVDataRampLink mRampLink;
    /// Orders a step's record lookups on the clock's thread after the
    /// registrations this object makes while its ramp may run (recordOf).
    /// Held around a lookup or a registration only, never while calling out.
    /// Made with the first ramp (most data never ramp) and kept to the end,
    /// so a step never finds it gone.
    std::unique_ptr<std::mutex> mRecordsLock;
    /// Counts one step in mStepsUnderWay for the guard's life.
    class VVStepUnderWay {
    public:
        explicit VVStepUnderWay(VVData& data) noexcept;
        ~VVStepUnderWay();
        VVStepUnderWay(const VVStepUnderWay&) = delete;
        VVStepUnderWay& operator=(const VVStepUnderWay&) = delete;

    private:
        VVData& mData;
    };
    double mExternalRampTime = 0.0;
    CommandMethod mCommandMethod = nullptr;
    Setter mValueSetter = nullptr;
    InitMethod mInitMethod = nullptr;

    /// What most data objects never set, made by the first write (rare()):
    /// a parameter keeps its default tags and drive default, most never ramp
    /// through a function unit nor take values in a command's unit.
    struct Rare {
        /// "system" at first (rare() sets it).
        VVSymbol rampDriveDefault;
        VVSymbol rampFunction{kVVSym_none};
        VVValue tags{kVVSym_none};
        VVValue rampFunctionParameters;
        /// Scratch for the conversion of a value in a command's unit.
        VVValue converted;
        /// "valueStepsize" when it is none of the values the types give it.
        VVValue stepsize;
    };
    /// The rare part, made first when there is none.
    Rare& rare();
    std::unique_ptr<Rare> mRare;
};
