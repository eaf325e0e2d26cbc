// The entry points a protocol unit calls when traffic arrives: each turns it
// into one of the manager's remote requests and, for the requests that want
// an answer, hands the result back through the unit's answer operations.
#include "VVBase.h"
#include "VVGlobalsCache.h"
#include "VVNodeDirectory.h"
#include "VVProtocol.h"
#include "VVProtocolRequests.h"

namespace {

struct Names {
    VVSymbol discover{"ApplicationDiscover"};
    VVSymbol discoverAll{"ApplicationDiscoverAll"};
    VVSymbol get{"ApplicationGet"};
    VVSymbol set{"ApplicationSet"};
    VVSymbol listen{"ApplicationListen"};
    VVSymbol listenAnswer{"ApplicationListenAnswer"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The longest part of a peer's text a log line shows.
constexpr int kLoggedTextLimit = 128;

/// The address with ":value" when it names no attribute. The last completion
/// of each thread is kept: a peer sets the same addresses over and over, and
/// interning costs a hash under the address table's lock. Addresses are
/// never destroyed, so the kept entries stay valid.
VVAddress completed(VVAddress address) {
    if (address.getAttribute() != kVVSymEmpty)
        return address;
    thread_local VVAddressBase* sLastReceived = nullptr;
    thread_local VVAddressBase* sLastCompleted = nullptr;
    if (address.base() != sLastReceived) {
        sLastCompleted = address.appendAttribute(kVVSym_value).base();
        sLastReceived = address.base();
    }
    return VVAddress(sLastCompleted);
}

/// True when a peer's address is short enough to work on. Addresses are
/// interned for the life of the process, so a peer sending ever new, long
/// addresses would grow the address table without end.
bool isAcceptedAddress(VVAddress address, VVSymbol from, const char* what) {
    if (address.view().size() <= kVVProtocolAddressLimit)
        return true;
    VVLogError("VVProtocol::%s : an address of %zu bytes from %.*s refused\n", what,
               address.view().size(), kLoggedTextLimit, from.c_str());
    return false;
}

/// True when the value holds nothing that designates memory or an object.
bool holdsPlainData(const VVValue& value) {
    for (const VVElement& element : value)
        if (element.type() == kVVDataTypePointer || element.type() == kVVDataTypeObject)
            return false;
    return true;
}

bool refusePeerValue(const VVValue& value, VVSymbol from, const char* what) {
    if (holdsPlainData(value))
        return false;
    VVLogError("VVProtocol::%s : a value from %.*s holding pointers or objects refused\n", what,
               kLoggedTextLimit, from.c_str());
    return true;
}

} // namespace

bool VVProtocol::isAcceptedSender(VVSymbol from, const char* what) const {
    // A listen request or answer acts in the name of its sender: it must be a
    // distant application this unit serves, never the local application.
    // The local name is read afresh: the host may rename the local application
    // while a protocol thread delivers.
    VVValue localName;
    const VVObject manager = applicationManager();
    if (manager.instance() == nullptr ||
        manager.instance()->getAttributeValue(VVSymbol("applicationLocalName"), localName) !=
            kVVErrNone)
        localName.clear();
    const VVSymbol local = localName.empty() ? kVVSymEmpty : localName[0].symbol();
    if (from != kVVSymEmpty && from != local && isApplicationRegistered(from))
        return true;
    VVLogError("VVProtocol::%s : %.*s is no distant application of %.*s\n", what, kLoggedTextLimit,
               from.c_str(), kLoggedTextLimit, mName.c_str());
    return false;
}

VVErr VVProtocol::ReceiveDiscoverRequest(VVSymbol from, VVAddress address) {
    if (!isRunning() || !isAcceptedAddress(address, from, "ReceiveDiscoverRequest"))
        return kVVErrGeneric;
    VVSymbol type;
    VVValue children;
    VVValue attributes;
    VVValue results(static_cast<void*>(&type), static_cast<void*>(&children),
                    static_cast<void*>(&attributes));
    const VVErr err = applicationManager().send(names().discover, VVValue(address), results);
    return EmitDiscoverAnswer(from, address, type, children, attributes, err);
}

VVErr VVProtocol::ReceiveDiscoverAllRequest(VVSymbol from, VVAddress address) {
    if (!isRunning() || !isAcceptedAddress(address, from, "ReceiveDiscoverAllRequest"))
        return kVVErrGeneric;
    // The node handed to the unit lives in this copy, not in the namespace:
    // the host may remove the real one as soon as the directory lock is gone.
    VVNodeDirectory copy(kVVSymEmpty);
    VVValue result;
    const VVErr err = applicationManager().send(
        names().discoverAll, VVValue(address, static_cast<void*>(&copy)), result);
    VVNode* node = result.empty() ? nullptr : static_cast<VVNode*>(result[0].pointer());
    return EmitDiscoverAllAnswer(from, address, node, err);
}

VVErr VVProtocol::ReceiveGetRequest(VVSymbol from, VVAddress address) {
    if (!isRunning() || !isAcceptedAddress(address, from, "ReceiveGetRequest"))
        return kVVErrGeneric;
    const VVAddress full = completed(address);
    VVValue value;
    const VVErr err = applicationManager().send(names().get, VVValue(full), value);
    return EmitGetAnswer(from, full, value, err);
}

VVErr VVProtocol::ReceiveSetRequest(VVSymbol from, VVAddress address, const VVValue& value) {
    if (!isAcceptedAddress(address, from, "ReceiveSetRequest"))
        return kVVErrGeneric;
    if (refusePeerValue(value, from, "ReceiveSetRequest"))
        return kVVErrInvalidType;
    // The manager reads the value through the pointer and never writes it.
    VVValue request(completed(address), static_cast<void*>(const_cast<VVValue*>(&value)));
    VVProtocolRequests* requests = nullptr;
    const VVObject manager = applicationManager(requests);
    // A manager with the request interface is called straight, as its
    // "ApplicationSet" would be: a peer's sets are the busiest traffic, and
    // the message table lookup is a good part of their cost.
    if (requests != nullptr)
        return requests->setRequested(request);
    VVValue unused;
    return manager.send(names().set, request, unused);
}

VVErr VVProtocol::ReceiveListenRequest(VVSymbol from, VVAddress address, bool enable) {
    if (!isAcceptedAddress(address, from, "ReceiveListenRequest"))
        return kVVErrGeneric;
    const VVAddress full = completed(address);
    // Refused as the manager's refusals are: the sender hears of it.
    if (!isAcceptedSender(from, "ReceiveListenRequest"))
        return isRunning() ? EmitListenAnswer(from, full, VVValue(), kVVErrGeneric) : kVVErrGeneric;
    VVValue unused;
    const VVErr err =
        applicationManager().send(names().listen, VVValue(mName, from, full, enable), unused);
    if (err != kVVErrNone && isRunning())
        return EmitListenAnswer(from, full, VVValue(), err);
    return kVVErrGeneric;
}

VVErr VVProtocol::ReceiveListenAnswer(VVSymbol from, VVAddress address, const VVValue& value) {
    if (!isAcceptedAddress(address, from, "ReceiveListenAnswer"))
        return kVVErrGeneric;
    const VVAddress full = completed(address);
    if (!isAcceptedSender(from, "ReceiveListenAnswer"))
        return isRunning() ? EmitListenAnswer(from, full, VVValue(), kVVErrGeneric) : kVVErrGeneric;
    if (refusePeerValue(value, from, "ReceiveListenAnswer"))
        return kVVErrGeneric;
    VVValue request(from, full, static_cast<void*>(const_cast<VVValue*>(&value)));
    VVValue unused;
    const VVErr err = applicationManager().send(names().listenAnswer, request, unused);
    if (err != kVVErrNone && isRunning())
        return EmitListenAnswer(from, full, VVValue(), err);
    return kVVErrGeneric;
}
