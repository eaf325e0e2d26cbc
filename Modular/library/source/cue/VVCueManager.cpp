/*
 * Sets up the cue manager's class, attributes and messages, and carries out the messages that
 * create, extend, recall and update cues. The cues live in mList, which also holds the current
 * name and the current item; a method first resolves its input to a current name, then calls
 * selectCurrent, and only then may use currentItem(). The content work is left to the cue object,
 * reached by message or attribute, so this code deals with names, order, addresses and error
 * codes. After a change to the names the observers of the names attribute are notified.
 */
#include "VVCueManager.h"

#include "VVAddressItem.h"
#include "VVAttribute.h"
#include "VVCue.h"
#include "VVCueKeys.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"

namespace {

/// The manager's messages in registration order, with their hidden flag.
struct MessageRow {
    const char* name;
    bool hidden;
    VVMessageMethod method;
};

/// The error element first in output, else code.
VVErr answerOf(VVErr code, const VVValue& output) {
    // A failing code wins: the output is looked at only when the send itself answered kVVErrNone.
    // An output that is empty or starts with something other than an error leaves the code as it
    // is.
    if (code == kVVErrNone && !output.empty() && output[0].type() == kVVDataTypeError)
        return output[0].error();
    return code;
}

} // namespace

VVErr VVCueManager::registerClass() {
    return VVClassRegister(kVVSym_CueManager, "cue, manager", &VVCueManager::instantiate);
}

VVObjectBase* VVCueManager::instantiate(VVSymbol, VVValue arguments) {
    return new VVCueManager(arguments);
}

VVCueManager::VVCueManager(const VVValue& arguments)
    : VVObjectBase(arguments), mNamespace(kVVSym_none), mAddress(kVVAdrsRoot) {
    // The callback is taken only from an argument list of exactly one element. createCue hands it
    // on to each cue it makes.
    if (arguments.size() == 1)
        mReturnLineCallback = static_cast<VVObject>(arguments[0]);

    // Registration answers an error only for a method of another class or a
    // name taken twice, neither of which can happen in these fixed tables.
    using M = VVCueManager;
    const VVSymbol names(kVVSym_names);
    const VVSymbol current("current");
    const VVSymbol currentPosition("currentPosition");
    const VVSymbol address(kVVSym_address);
    const VVSymbol cues("cues");
    checkSetUp(registerAttribute(names, kVVDataTypeValue, nullptr, &M::getNames));
    checkSetUp(registerAttribute(current, kVVDataTypeSymbol, nullptr, &M::getCurrent));
    checkSetUp(
        registerAttribute(currentPosition, kVVDataTypeInt32, nullptr, &M::getCurrentPosition));
    // No setter is needed here: getNamespace looks mNamespace up again at each use, so a new name
    // takes effect with the next store, select or grab.
    checkSetUp(registerAttribute(kVVSym_namespace, kVVDataTypeSymbol, &mNamespace));
    checkSetUp(registerAttribute(address, kVVDataTypeSymbol, &mAddress, &M::setAddress));
    checkSetUp(registerAttribute(VVSymbol("currentDescription"), kVVDataTypeValue, nullptr,
                                 &M::getCurrentDescription, &M::setCurrentDescription));
    checkSetUp(registerAttribute(VVSymbol("currentRamp"), kVVDataTypeValue, nullptr,
                                 &M::getCurrentRamp, &M::setCurrentRamp));
    checkSetUp(registerAttribute(cues, kVVDataTypePointer, nullptr, &M::getCues));
    for (const VVSymbol& name : {names, current, currentPosition, cues})
        checkSetUp(makeAttributeReadOnly(name));
    // The address is hidden but still writable, while cues is in both loops, as its value is a raw
    // pointer into the manager's own list.
    for (const VVSymbol& name : {address, cues})
        checkSetUp(hideAttribute(name));

    const MessageRow messages[] = {
        {"NamespaceSelect", false, &M::NamespaceSelect},
        {"NamespaceUnselect", false, &M::NamespaceUnselect},
        {"NamespaceGrab", false, &M::NamespaceGrab},
        {"Clear", false, &M::Clear},
        {"New", false, &M::New},
        {"Update", false, &M::Update},
        {"Append", false, &M::Append},
        {"Recall", false, &M::Recall},
        {"RecallNext", false, &M::RecallNext},
        {"RecallPrevious", false, &M::RecallPrevious},
        {"Output", false, &M::Output},
        {"Interpolate", false, &M::Interpolate},
        {"Mix", false, &M::Mix},
        {"Move", false, &M::Move},
        {"Delete", false, &M::Delete},
        {"Order", false, &M::Order},
        {"Rename", false, &M::Rename},
        {"Copy", false, &M::Copy},
        {"Optimize", false, &M::Optimize},
        {"WriteAsXml", true, &M::WriteAsXml},
        {"ReadFromXml", true, &M::ReadFromXml},
        {"WriteAsText", true, &M::WriteAsText},
        {"ReadFromText", true, &M::ReadFromText},
    };
    for (const MessageRow& row : messages) {
        const VVSymbol name(row.name);
        checkSetUp(registerMessage(name, row.method));
        // The hidden rows are the four file messages. They expect an XML or text handler object as
        // their input and refuse anything else.
        if (row.hidden)
            checkSetUp(hideMessage(name));
    }
    // This is the selection getNamespace falls back on when mNamespace names none. It is filled by
    // refreshOwnItem at that time, not here.
    mOwnItem = std::make_unique<VVAddressItem>(kVVSymEmpty, nullptr, false);
}

VVCueManager::~VVCueManager() = default;

//==============================================================================
// Attributes.

VVErr VVCueManager::getNames(VVValue& value) {
    value = mList.names();
    return kVVErrNone;
}

VVErr VVCueManager::getCurrent(VVValue& value) {
    value = VVValue(mList.current());
    return kVVErrNone;
}

VVErr VVCueManager::getCurrentPosition(VVValue& value) {
    // Never above the number of names, so it fits an int32.
    value = VVValue(static_cast<std::int32_t>(mList.currentPosition()));
    return kVVErrNone;
}

// Keeps the new address and passes it to the cues already in the list; createCue gives it to later
// ones, so old and new cues share one address. A cue that refuses it does not stop the loop: the
// first error is answered, and mAddress has changed all the same.
VVErr VVCueManager::setAddress(const VVValue& value) {
    if (value.size() != 1 || value[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    mAddress = VVAddress(value[0].symbol().c_str());
    VVErr answer = kVVErrNone;
    const VVValue addressValue(static_cast<const VVSymbol&>(mAddress));
    for (const VVElement& name : mList.names()) {
        const VVObject cue = mList.find(name.symbol());
        if (!cue.valid())
            continue;
        const VVErr err = cue.instance()->setAttributeValue(VVCueKey().address, addressValue);
        if (answer == kVVErrNone)
            answer = err;
    }
    return answer;
}

// selectCurrent has to run before currentItem() is used, since it ties the item to the current
// name. On failure value is left untouched, unlike in getCurrentRamp.
VVErr VVCueManager::getCurrentDescription(VVValue& value) {
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    return mList.currentItem().instance()->getAttributeValue(VVCueKey().description, value);
}

VVErr VVCueManager::setCurrentDescription(const VVValue& value) {
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    return mList.currentItem().instance()->setAttributeValue(VVCueKey().description, value);
}

VVErr VVCueManager::getCurrentRamp(VVValue& value) {
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid()) {
        // Without a current cue the reader still gets a number, 0, together with the error.
        value = VVValue(std::int32_t{0});
        return kVVErrGeneric;
    }
    return mList.currentItem().instance()->getAttributeValue(VVCueKey().ramp, value);
}

VVErr VVCueManager::setCurrentRamp(const VVValue& value) {
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    return mList.currentItem().instance()->setAttributeValue(VVCueKey().ramp, value);
}

VVErr VVCueManager::getCues(VVValue& value) {
    // Hands out the address of the list's table, not a copy. Ownership stays with the manager, so
    // the pointer must not be freed or outlive it.
    value = VVValue(static_cast<void*>(&mList.table()));
    return kVVErrNone;
}

// Sends the names as they stand at the call, so it belongs after the change to the list. It
// answers kVVErrNone even if the attribute is not found, which lets callers drop the answer or
// return it as their own success.
VVErr VVCueManager::notifyNamesObservers() {
    VVAttribute* attribute = nullptr;
    if (findAttribute(kVVSym_names, &attribute) == kVVErrNone && attribute != nullptr)
        (void)attribute->sendNotification(kVVSym_notify, mList.names()); // answers are the observers'
    return kVVErrNone;
}

//==============================================================================
// List and recall.

VVObject VVCueManager::createCue(VVSymbol name) {
    const VVCueKeys& k = VVCueKey();
    VVObject cue;
    // An exception from the construction becomes an invalid object, so callers test valid() and
    // answer kVVErrInstantiationFailed. The cue returned has its name and address but is not in
    // the list: New, Append and Copy add it themselves, and Optimize uses it as scratch space.
    try {
        cue = VVObject(kVVSym_Cue, VVValue(mReturnLineCallback));
    } catch (const VVException&) {
        return VVObject();
    }
    if (!cue.valid())
        return VVObject();
    // A cue takes any name and any symbol address.
    (void)cue.instance()->setAttributeValue(k.name, VVValue(name));
    (void)cue.instance()->setAttributeValue(k.address,
                                            VVValue(static_cast<const VVSymbol&>(mAddress)));
    return cue;
}

// An empty input means the current cue. Otherwise resolve must come first, as it sets the current
// name that selectCurrent then looks up. After kVVErrNone, currentItem() is valid.
VVErr VVCueManager::resolveAndSelect(const VVValue& input, bool search) {
    if (!input.empty() && mList.resolve(input[0], search) != kVVErrNone)
        return kVVErrGeneric;
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid())
        return kVVErrGeneric;
    return kVVErrNone;
}

VVErr VVCueManager::Clear() {
    mList.clear();
    return notifyNamesObservers();
}

// Takes nothing, a name, or a position and a name. With (2, verse) the current name becomes verse,
// the cue is created or cleared, the namespace is stored into it, and the cue is then moved to 2.
// Any other form stores into the current name.
VVErr VVCueManager::New(const VVValue& input, VVValue&) {
    if (input.size() == 1 && input[0].type() == kVVDataTypeSymbol)
        mList.setCurrent(input[0].symbol());
    else if (input.size() == 2 && input[1].type() == kVVDataTypeSymbol)
        mList.setCurrent(input[1].symbol());
    const VVSymbol name = mList.current();
    if (name == kVVSymEmpty)
        return kVVErrGeneric;
    // An existing cue is cleared and refilled in place, so whoever holds the object sees the new
    // content. The names do not change, hence no notification in this branch.
    if (mList.selectCurrent() == kVVErrNone && mList.currentItem().valid()) {
        (void)mList.currentItem().send(VVCueKey().clear); // always kVVErrNone
    } else {
        VVObject cue = createCue(name);
        if (!cue.valid())
            return kVVErrInstantiationFailed;
        if (const VVErr err = mList.add(name, cue); err != kVVErrNone)
            return err;
        (void)notifyNamesObservers(); // always kVVErrNone
    }
    // getNamespace refreshes the manager's own item when no named selection is found, so the cue
    // stores from the nodes present now. The cue gets a plain pointer and does not own the
    // selection.
    VVValue output;
    const VVErr stored = mList.currentItem().send(
        VVCueKey().store, VVValue(static_cast<void*>(getNamespace())), output);
    // A store that failed neither takes the cue out of the list nor prevents the move below.
    if (input.size() != 2)
        return stored;
    if (const VVErr moved = mList.move(input[0]); moved != kVVErrNone)
        return moved;
    (void)notifyNamesObservers();
    return stored;
}

// The first element picks the cue and the rest becomes one line of it: (verse, volume, 0.5)
// appends (volume, 0.5) to verse. An unknown name gets a new cue whose heading is written first,
// so that the line lands below it.
VVErr VVCueManager::Append(const VVValue& input, VVValue& output) {
    if (input.empty())
        return kVVErrGeneric;
    if (mList.resolve(input[0], true) != kVVErrNone)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    if (mList.selectCurrent() != kVVErrNone || !mList.currentItem().valid()) {
        const VVSymbol name = mList.current();
        VVObject cue = createCue(name);
        if (!cue.valid())
            return kVVErrInstantiationFailed;
        if (const VVErr err = mList.add(name, cue); err != kVVErrNone)
            return err; // the empty name
        (void)notifyNamesObservers();
        // The heading of a cue; a parsed flag or comment is always taken.
        VVValue heading;
        (void)cue.send(k.append, VVValue(kVVSym_dash, k.cue, name), heading);
        (void)cue.send(k.append, VVValue(kVVSym_dash, k.description), heading);
        (void)cue.send(k.append, VVValue(kVVSym_sharp), heading);
    }
    VVValue line;
    // Cannot wrap around, because an empty input was refused at the top. An input holding just the
    // cue sends an empty line.
    line.reserve(input.size() - 1);
    for (std::size_t i = 1; i < input.size(); ++i)
        line.push_back(input[i]);
    return mList.currentItem().send(k.append, line, output);
}

// Common path of Recall, Update and Output, with input (cue, address) where both may be left out.
// (verse, /left) sends the message to verse with /left; a second element that is not a symbol is
// ignored and the root is sent.
VVErr VVCueManager::sendToCue(VVSymbol message, const VVValue& input) {
    if (resolveAndSelect(input, true) != kVVErrNone)
        return kVVErrGeneric;
    VVSymbol address = kVVAdrsRoot;
    if (input.size() == 2 && input[1].type() == kVVDataTypeSymbol)
        address = input[1].symbol();
    // A recalled parameter's observer may change the list: the cue is held.
    const VVObject cue = mList.currentItem();
    VVValue output;
    const VVErr err = cue.send(message, VVValue(address), output);
    return answerOf(err, output);
}

// The unnamed output parameter stays untouched: an error the cue puts in its own output is turned
// into the returned code by sendToCue.
VVErr VVCueManager::Recall(const VVValue& input, VVValue&) {
    return sendToCue(VVCueKey().recall, input);
}

VVErr VVCueManager::Update(const VVValue& input, VVValue&) {
    return sendToCue(VVCueKey().update, input);
}

VVErr VVCueManager::Output(const VVValue& input, VVValue&) {
    return sendToCue(VVCueKey().output, input);
}

// Passes a number to Recall, so from position 3 it asks for 4. There is no wrapping here; whether
// a position past the end is accepted is up to the list's resolve.
VVErr VVCueManager::RecallNext() {
    const auto position = static_cast<std::int32_t>(mList.currentPosition());
    VVValue output;
    return Recall(VVValue(position + 1), output);
}

VVErr VVCueManager::RecallPrevious() {
    // The cast to a signed type comes before the subtraction, so position 0 gives -1 rather than a
    // huge unsigned number.
    const auto position = static_cast<std::int32_t>(mList.currentPosition());
    VVValue output;
    return Recall(VVValue(position - 1), output);
}
