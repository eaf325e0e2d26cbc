// The callback functions that turn local events into outgoing traffic: the
// four of a mirror (get, set, send, listen requests) and the two of a
// distant listener (attribute and directory changes as listen answers).
#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVProtocol.h"

namespace {

/// What every baton [protocol, application, address] carries. The unit is
/// held for the call, so a release meanwhile does not free it under us.
struct Baton {
    VVObject unit;
    VVProtocol* protocol = nullptr;
    VVSymbol application;
    VVAddress address;

    explicit Baton(const VVValue& baton) {
        if (!baton.empty())
            unit = static_cast<VVObject>(baton[0]);
        protocol = dynamic_cast<VVProtocol*>(unit.instance());
        application = baton.size() > 1 ? baton[1].symbol() : kVVSymEmpty;
        address = baton.size() > 2 && baton[2].type() == kVVDataTypeSymbol
                      ? VVAddress(baton[2].symbol().c_str())
                      : kVVAdrsEmpty;
    }
    bool isRunning() const { return protocol != nullptr && protocol->isRunning(); }
};

/// The name of data element 0 (empty unless a symbol) and the value that
/// element 1 points to (null unless a pointer).
VVSymbol nameOf(const VVValue& data) {
    return data.empty() ? kVVSymEmpty : data[0].symbol();
}

VVValue* valueOf(const VVValue& data) {
    return data.size() > 1 ? static_cast<VVValue*>(data[1].pointer()) : nullptr;
}

} // namespace

VVErr VVProtocolGetAttributeCallback(const VVValue& baton, const VVValue& data) {
    const Baton b(baton);
    VVValue* value = valueOf(data);
    if (!b.isRunning() || value == nullptr)
        return kVVErrGeneric;
    return b.protocol->EmitGetRequest(b.application, b.address.appendAttribute(nameOf(data)),
                                      *value, 0);
}

VVErr VVProtocolSetAttributeCallback(const VVValue& baton, const VVValue& data) {
    const Baton b(baton);
    const VVValue* value = valueOf(data);
    if (!b.isRunning() || value == nullptr)
        return kVVErrGeneric;
    return b.protocol->EmitSetRequest(b.application, b.address.appendAttribute(nameOf(data)),
                                      *value, 0);
}

VVErr VVProtocolSendMessageCallback(const VVValue& baton, const VVValue& data) {
    // A message to a mirror travels as a set request naming the message.
    return VVProtocolSetAttributeCallback(baton, data);
}

VVErr VVProtocolListenAttributeCallback(const VVValue& baton, const VVValue& data) {
    const Baton b(baton);
    if (!b.isRunning())
        return kVVErrGeneric;
    const bool enable = data.size() > 1 && static_cast<bool>(data[1]);
    return b.protocol->EmitListenRequest(b.application, b.address.appendAttribute(nameOf(data)),
                                         enable, 0);
}

VVErr VVProtocolAttributeCallback(const VVValue& baton, const VVValue& data) {
    const Baton b(baton);
    if (!b.isRunning())
        return kVVErrGeneric;
    return b.protocol->EmitListenAnswer(b.application, b.address, data, kVVErrNone);
}

VVErr VVProtocolDirectoryCallback(const VVValue& baton, const VVValue& data) {
    const Baton b(baton);
    if (!b.isRunning())
        return kVVErrGeneric;
    const VVAddress address = !data.empty() && data[0].type() == kVVDataTypeSymbol
                                  ? VVAddress(data[0].symbol().c_str())
                                  : kVVAdrsEmpty;
    const auto* node = data.size() > 1 ? static_cast<const VVNode*>(data[1].pointer()) : nullptr;
    const auto flag = data.size() > 2 ? data[2].as<std::int8_t>() : std::int8_t{-1};
    static const VVSymbol sDelete("delete");
    VVValue life;
    if (flag == 1)
        life =
            node != nullptr && node->getObject().valid() ? node->getObject().name() : kVVSym_none;
    else if (flag == 0)
        life = sDelete;
    return b.protocol->EmitListenAnswer(b.application, address.appendAttribute(kVVSym_life), life,
                                        kVVErrNone);
}
