/*
 * Keeps a list of named presets for one address and answers attributes and messages about it. A
 * message that names a preset makes it the list's current one first, then sends the work to that
 * preset object. mList is the shared state: names, current name, position and the values sent to
 * observers are read from it at each request. Edits change the list first and notify afterwards,
 * so observers read the new state. Set the address before making presets, because setting it
 * empties the list.
 */
#include "VVPresetManager.h"

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVPreset.h"
#include "VVScriptLine.h"

namespace {

/// The manager's messages in registration order, with their hidden flag.
struct MessageRow {
    const char* name;
    bool hidden;
    VVMessageMethod method;
};

/// The error a reply carries in its first element, else kVVErrNone.
VVErr replyError(const VVValue& reply) {
    // An empty reply, or one whose first element is no error, gives kVVErrNone; recallOrOutput
    // then falls back on the code that send returned.
    return !reply.empty() && reply[0].type() == kVVDataTypeError ? reply[0].error() : kVVErrNone;
}

// Like the two functions below, it builds its symbol on the first call, so none is created during
// static initialisation.
const VVSymbol& currentName() {
    static const VVSymbol sName("current");
    return sName;
}
const VVSymbol& currentPositionName() {
    static const VVSymbol sName("currentPosition");
    return sName;
}
const VVSymbol& presetsName() {
    static const VVSymbol sName("presets");
    return sName;
}

} // namespace

VVErr VVPresetManager::registerClass() {
    return VVClassRegister(kVVSym_PresetManager, "preset, manager", &VVPresetManager::instantiate);
}

VVObjectBase* VVPresetManager::instantiate(VVSymbol, VVValue arguments) {
    return new VVPresetManager(arguments);
}

VVPresetManager::VVPresetManager(const VVValue& arguments)
    : VVObjectBase(arguments), mAddress(kVVAdrsEmpty) {
    // Only a single object argument is taken as the callback; with other arguments
    // mReturnLineCallback keeps its default. It is passed on to the presets this manager creates.
    if (arguments.size() == 1 && arguments[0].type() == kVVDataTypeObject)
        mReturnLineCallback = static_cast<VVObject>(arguments[0]);

    using M = VVPresetManager;
    // A fresh object: the registrations succeed.
    checkSetUp(registerAttribute(kVVSym_value, kVVDataTypeValue, nullptr,
                                 VVAttributeGetter(&M::getValue), VVAttributeSetter(&M::setValue)));
    // The value lives in mAddress, so no getter is given; the setter is needed because a new
    // address must also empty the list.
    checkSetUp(registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress,
                                 VVAttributeSetter(&M::setAddress)));
    // No storage is given here or for the next three: their getters read mList at each request, so
    // they cannot fall out of step with it.
    checkSetUp(registerAttribute(kVVSym_names, kVVDataTypeValue, nullptr,
                                 VVAttributeGetter(&M::getNames),
                                 VVAttributeSetter(&M::refuseSet)));
    checkSetUp(registerAttribute(currentName(), kVVDataTypeSymbol, nullptr,
                                 VVAttributeGetter(&M::getCurrent),
                                 VVAttributeSetter(&M::refuseSet)));
    checkSetUp(registerAttribute(currentPositionName(), kVVDataTypeUInt32, nullptr,
                                 VVAttributeGetter(&M::getCurrentPosition),
                                 VVAttributeSetter(&M::refuseSet)));
    checkSetUp(registerAttribute(presetsName(), kVVDataTypePointer, nullptr,
                                 VVAttributeGetter(&M::getPresets),
                                 VVAttributeSetter(&M::refuseSet)));
    // These four are derived from the list, so they are marked read-only in addition to having
    // refuseSet as their setter.
    for (const VVSymbol& name : {kVVSym_names, currentName(), currentPositionName(), presetsName()})
        checkSetUp(makeAttributeReadOnly(name));
    checkSetUp(hideAttribute(presetsName()));

    const MessageRow messages[] = {
        {"Clear", false, VVMessageMethod(&M::Clear)},
        {"New", false, &M::New},
        {"Update", false, &M::Update},
        {"Recall", false, &M::Recall},
        {"Output", false, &M::Output},
        {"Interpolate", false, &M::Interpolate},
        {"Mix", false, &M::Mix},
        {"Move", false, &M::Move},
        {"Delete", false, &M::Delete},
        {"Order", false, &M::Order},
        {"Rename", false, &M::Rename},
        {"Copy", false, &M::Copy},
        {"WriteAsXml", true, &M::WriteAsXml},
        {"ReadFromXml", true, &M::ReadFromXml},
        {"WriteAsText", true, &M::WriteAsText},
        {"ReadFromText", true, &M::ReadFromText},
    };
    // A new message needs only a row in the table above; its hidden flag is applied after
    // registration, since hideMessage refers to the message by name.
    for (const MessageRow& row : messages) {
        const VVSymbol name(row.name);
        checkSetUp(registerMessage(name, row.method));
        if (row.hidden)
            checkSetUp(hideMessage(name));
    }
    // The records are this object's own from here on (found once, here,
    // where registering is allowed).
    (void)findAttribute(kVVSym_names, &mNamesRecord);
    (void)findAttribute(kVVSym_value, &mValueRecord);
}

VVPresetManager::~VVPresetManager() = default;

//==============================================================================
// Attributes and notifications.

VVErr VVPresetManager::refuseSet(const VVValue&) {
    return kVVErrReadOnly;
}

// The value is a pair, position first and then name, and notifyValueObservers sends the same pair.
VVErr VVPresetManager::getValue(VVValue& value) {
    value = VVValue(mList.currentPosition(), mList.current());
    return kVVErrNone;
}

// Writing the value attribute is a recall: the first element picks the preset, and the result is
// Recall's error code.
VVErr VVPresetManager::setValue(const VVValue& value) {
    VVValue output;
    return Recall(value, output);
}

// Presets receive the address once, in makePreset, so those made for the old address are dropped
// rather than left pointing there. The observers that Clear notifies still read the old mAddress.
// An empty or non-symbol value resets the address to kVVAdrsEmpty and is not an error.
VVErr VVPresetManager::setAddress(const VVValue& value) {
    // Constructed first and so destroyed last, this reference spans the observer calls made below.
    const VVSelfReference self(*this);
    (void)Clear(); // always kVVErrNone
    mAddress = value.empty() || value[0].type() != kVVDataTypeSymbol ? kVVAdrsEmpty
                                                                       : VVScriptAddressOf(value[0]);
    return kVVErrNone;
}

VVErr VVPresetManager::getNames(VVValue& value) {
    value = mList.names();
    return kVVErrNone;
}

VVErr VVPresetManager::getCurrent(VVValue& value) {
    value = VVValue(mList.current());
    return kVVErrNone;
}

VVErr VVPresetManager::getCurrentPosition(VVValue& value) {
    value = VVValue(mList.currentPosition());
    return kVVErrNone;
}

// Hands out the address of the list's table, not a copy, so the pointer must not be used after the
// manager is gone.
VVErr VVPresetManager::getPresets(VVValue& value) {
    value = VVValue(static_cast<void*>(&mList.table()));
    return kVVErrNone;
}

void VVPresetManager::notifyNamesObservers() {
    if (mNamesRecord != nullptr)
        (void)mNamesRecord->sendNotification(kVVSym_notify, mList.names()); // answers ignored
}

// Does nothing if the constructor did not find the attribute record; otherwise it sends the pair
// that getValue builds.
void VVPresetManager::notifyValueObservers() {
    if (mValueRecord == nullptr)
        return;
    VVValue value;
    (void)getValue(value); // always kVVErrNone
    (void)mValueRecord->sendNotification(kVVSym_notify, value);
}

//==============================================================================
// Presets.

VVObject VVPresetManager::makePreset(VVSymbol name) {
    // The new preset is not in the list yet: New adds it itself, and openReadPreset hands it to
    // the list's reading.
    VVObject preset(kVVSym_Preset, VVValue(mReturnLineCallback));
    // An address whose application is missing is kept; the preset's Store
    // then answers the failure.
    (void)preset.instance()->setAttributeValue(kVVSym_address, VVValue(mAddress));
    (void)preset.instance()->setAttributeValue(kVVSym_name, VVValue(name)); // a symbol: taken
    return preset;
}

// With empty input the current preset is kept, so a message without arguments acts on it. On
// success callers fetch the preset with mList.currentItem().
VVErr VVPresetManager::resolveAndSelect(const VVValue& input, bool search) {
    if (!input.empty() && mList.resolve(input[0], search) != kVVErrNone)
        return kVVErrGeneric;
    return mList.selectCurrent();
}

VVErr VVPresetManager::Clear() {
    const VVSelfReference self(*this);
    mList.clear();
    notifyNamesObservers();
    notifyValueObservers();
    return kVVErrNone;
}

// Takes a name, or a position followed by a name. Other input leaves the current name as it is, so
// New without arguments stores into the current preset again. With no current name there is
// nothing to store under, and the call fails.
VVErr VVPresetManager::New(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (input.size() == 1 && input[0].type() == kVVDataTypeSymbol)
        mList.setCurrent(input[0].symbol());
    else if (input.size() == 2 && input[1].type() == kVVDataTypeSymbol)
        mList.setCurrent(input[1].symbol());
    const VVSymbol name = mList.current();
    if (name == kVVSymEmpty)
        return kVVErrGeneric;

    // A failing selectCurrent is read as "no preset of this name yet"; that decides between adding
    // one and reusing the existing one, and whether a failed Store is undone.
    const bool isNew = mList.selectCurrent() != kVVErrNone;
    if (isNew) {
        if (const VVErr err = mList.add(name, makePreset(name)); err != kVVErrNone)
            return err;
        notifyNamesObservers();
        notifyValueObservers();
    } else {
        static const VVSymbol sClear("Clear");
        (void)mList.currentItem().send(sClear); // always kVVErrNone
    }
    static const VVSymbol sStore("Store");
    // Fetched again after the notifications, because observers may have changed the list; hence
    // the validity check.
    const VVObject preset = mList.currentItem();
    const VVErr stored = preset.valid() ? preset.send(sStore) : kVVErrGeneric;
    if (stored != kVVErrNone && isNew) {
        // A preset that could not store is not left half made in the list.
        (void)mList.remove(); // it was just added: found
        notifyNamesObservers();
        notifyValueObservers();
        return stored;
    }
    // The position is applied last, through Move with the order reversed: New(3, intro) ends as
    // Move(intro, 3), and Move's answer becomes the result.
    if (input.size() == 2) {
        VVValue output;
        return Move(VVValue(name, input[0]), output);
    }
    return stored;
}

VVErr VVPresetManager::Update(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    if (resolveAndSelect(input, true) != kVVErrNone)
        return kVVErrGeneric;
    const VVObject preset = mList.currentItem();
    return preset.valid() ? preset.send(kVVSym_Update) : kVVErrGeneric;
}

// Shared body of Recall and Output, which differ only in the message sent to the preset.
VVErr VVPresetManager::recallOrOutput(VVSymbol message, const VVValue& input) {
    const VVSelfReference self(*this);
    if (resolveAndSelect(input, true) != kVVErrNone)
        return kVVErrGeneric;
    VVAddress relative = kVVAdrsRoot;
    if (input.size() == 2 && input[1].type() == kVVDataTypeSymbol)
        relative = VVScriptAddressOf(input[1]);
    // A missing, root or empty relative address leaves mAddress unchanged. With mAddress /deck,
    // Recall(2) sends /deck, while Recall(2, left) sends /deck with left appended.
    const VVAddress joined =
        relative == kVVAdrsRoot || relative == kVVAdrsEmpty ? mAddress : mAddress.appendAddress(relative);
    const VVObject preset = mList.currentItem();
    VVErr err = kVVErrGeneric;
    if (preset.valid()) {
        VVValue reply;
        const VVErr code = preset.send(message, VVValue(static_cast<const VVSymbol&>(joined)), reply);
        // An error inside the reply takes precedence over the code from send, which counts only
        // when the reply carries none.
        err = replyError(reply);
        if (err == kVVErrNone)
            err = code;
    }
    // Sent even when the preset failed, because the selection was already made above; input that
    // does not resolve returns earlier without notifying.
    notifyValueObservers();
    return err;
}

VVErr VVPresetManager::Recall(const VVValue& input, VVValue&) {
    return recallOrOutput(kVVSym_Recall, input);
}

VVErr VVPresetManager::Output(const VVValue& input, VVValue&) {
    static const VVSymbol sOutput("Output");
    return recallOrOutput(sOutput, input);
}
