// The application manager's protocols: creating, finding, running, stopping,
// scanning and releasing the protocol units, and the activity callbacks that
// pass the units' traffic reports to the local application.
#include <algorithm>

#include "VVApplicationManager.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVProtocol.h"

namespace {

struct Names {
    VVSymbol protocol{"protocol"};
    VVSymbol callback{"callback"};
    VVSymbol scan{"Scan"};
    VVSymbol isRegistered{"isRegistered"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

bool isOneSymbol(const VVValue& value) {
    return value.size() == 1 && value[0].type() == kVVDataTypeSymbol;
}

/// A "callback" calling function with the baton [protocol name].
VVObject makeActivityCallback(VVSymbol protocolName, VVCallbackFunction function) {
    VVObject callback(names().callback);
    // A callback's baton takes any value.
    (void)callback.instance()->setAttributeValue(kVVSym_baton, VVValue(protocolName));
    // A callback's function takes any pointer.
    (void)callback.instance()->setAttributeValue(kVVSym_function,
                                                 VVValue(reinterpret_cast<void*>(function)));
    return callback;
}

/// The unit's answer to "isRegistered" [application]: a first element that
/// is a true number or boolean.
bool servesApplication(const VVObject& protocol, VVSymbol application) {
    const VVValue answer = protocol.send(names().isRegistered, VVValue(application));
    if (answer.empty())
        return false;
    const VVElement& first = answer[0];
    return (first.isNumerical() || first.type() == kVVDataTypeBoolean) && static_cast<bool>(first);
}

/// Passes a unit's activity report to the local application's attribute.
VVErr reportActivity(VVSymbol attribute, const VVValue& baton, const VVValue& data) {
    VVApplicationManager* manager = VVModularApplicationManager;
    VVObject local = manager ? VVObject(manager->getApplicationLocal()) : VVObject();
    if (!local.valid())
        return kVVErrGeneric;
    VVValue report(baton.empty() ? kVVSymEmpty : baton[0].symbol());
    for (const VVElement& element : data)
        report.push_back(element);
    return local.instance()->setAttributeValue(attribute, report);
}

} // namespace

VVErr VVApplicationManager::ProtocolInstantiate(const VVValue& input, VVValue& output) {
    if (!isOneSymbol(input))
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    VVValue protocolClasses;
    (void)VVObject::GetRegisteredClassNamesForTags(protocolClasses, VVValue(names().protocol));
    const bool isProtocolClass =
        std::any_of(protocolClasses.begin(), protocolClasses.end(),
                    [&](const VVElement& className) { return className.symbol() == name; });
    if (!isProtocolClass) {
        VVLogError("%s is not an existing protocol\n", name.c_str());
        return kVVErrGeneric;
    }
    if (findProtocolHandle(name).instance() != nullptr) {
        VVLogError("%s protocol already exists\n", name.c_str());
        return kVVErrGeneric;
    }
    VVValue arguments(VVObject(this));
    arguments.push_back(makeActivityCallback(name, &VVApplicationManagerProtocolMonitorInCallback));
    arguments.push_back(
        makeActivityCallback(name, &VVApplicationManagerProtocolMonitorOutCallback));
    VVObject protocol(name, arguments); // VVException travels out, nothing changed
    if (!protocol.valid() || dynamic_cast<VVProtocol*>(protocol.instance()) == nullptr) {
        VVLogMessage("%s protocol cannot be instantiated\n", name.c_str());
        if (auto* unit = dynamic_cast<VVProtocol*>(protocol.instance()))
            unit->releaseApplicationManager();
        return kVVErrGeneric;
    }
    if (const VVErr err = mProtocols.append(name, VVValue(protocol)); err != kVVErrNone)
        return err;
    output = protocol;
    VVLogMessage("%s protocol instantiated\n", name.c_str());
    return kVVErrNone;
}

VVErr VVApplicationManager::ProtocolRelease(const VVValue& input, VVValue&) {
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    VVObject protocol = findProtocolHandle(name);
    if (protocol.instance() == nullptr) {
        VVLogError("%s protocol doesn't exist\n", name.c_str());
        return kVVErrValueNotFound;
    }
    (void)protocol.send(kVVSym_Stop);
    // Always kVVErrNone; an absent entry is fine The unit holds this manager; without letting go,
    // the two (and every.
    (void)mProtocols.remove(name);
    // listener callback holding the unit) would keep each other alive.
    if (auto* unit = dynamic_cast<VVProtocol*>(protocol.instance()))
        unit->releaseApplicationManager();
    VVLogMessage("%s protocol released\n", name.c_str());
    return kVVErrNone;
}

VVErr VVApplicationManager::ProtocolFind(const VVValue& input, VVValue& output) {
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    return mProtocols.lookup(input[0].symbol(), output);
}

VVErr VVApplicationManager::ProtocolScan(const VVValue& input, VVValue&) {
    VVValue protocolNames;
    if (input.empty()) {
        if (const VVErr err = mProtocols.getKeys(protocolNames); err != kVVErrNone)
            return err;
    } else
        protocolNames = VVValue(input[0].symbol());
    for (const VVElement& name : protocolNames)
        (void)findProtocolHandle(name.symbol()).send(names().scan);
    return kVVErrNone;
}

void VVApplicationManager::runOrStop(VVSymbol protocolName, VVSymbol message,
                                     VVApplicationNotificationFlag flag) {
    const VVObject protocol = findProtocolHandle(protocolName);
    if (protocol.instance() == nullptr || protocol.send(message) != kVVErrNone)
        return;
    VVValue applicationNames;
    // Fails only when memory runs out, leaving fewer applications to tell.
    (void)mApplications.getKeys(applicationNames);
    for (const VVElement& element : applicationNames) {
        const VVSymbol application = element.symbol();
        const VVObject handle = findApplicationHandle(application);
        if (handle == mApplicationLocal || !servesApplication(protocol, application))
            continue;
        // Observers' answers are ignored.
        (void)notifyApplicationObservers(application, handle, flag);
    }
}

VVErr VVApplicationManager::ProtocolRun(const VVValue& input, VVValue&) {
    for (const VVElement& name : namedOrAllProtocols(input))
        runOrStop(name.symbol(), kVVSym_Run, kVVAppNotifyProtocolStarted);
    return kVVErrNone;
}

VVErr VVApplicationManager::ProtocolStop(const VVValue& input, VVValue&) {
    for (const VVElement& name : namedOrAllProtocols(input))
        runOrStop(name.symbol(), kVVSym_Stop, kVVAppNotifyProtocolStopped);
    return kVVErrNone;
}

VVValue VVApplicationManager::namedOrAllProtocols(const VVValue& input) const {
    if (!input.empty())
        return VVValue(input[0].symbol());
    VVValue protocolNames;
    (void)mProtocols.getKeys(protocolNames); // fails only when memory runs out, leaving fewer names
    return protocolNames;
}

VVValue VVApplicationManager::getApplicationProtocolNames(VVSymbol applicationName) const {
    VVValue protocolNames;
    (void)mProtocols.getKeys(protocolNames); // fails only when memory runs out, leaving fewer names
    VVValue serving;
    for (const VVElement& name : protocolNames)
        if (servesApplication(findProtocolHandle(name.symbol()), applicationName))
            serving.push_back(name);
    return serving;
}

VVErr VVApplicationManagerProtocolMonitorInCallback(const VVValue& baton, const VVValue& data) {
    return reportActivity(kVVSym_monitorIn, baton, data);
}

VVErr VVApplicationManagerProtocolMonitorOutCallback(const VVValue& baton, const VVValue& data) {
    return reportActivity(kVVSym_monitorOut, baton, data);
}
