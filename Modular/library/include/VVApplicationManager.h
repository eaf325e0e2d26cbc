/// The registered class "ApplicationManager": the one object of the process
/// that knows every application by name (the local one and the distant ones),
/// publishes itself in VVModularApplicationManager, and tells the observers of
/// an application name when an application of that name comes, goes or
/// becomes reachable through a protocol.
///
/// Threads: the messages on applications are made from one thread at a time
/// (the host's, or the one a protocol unit forwards from). The observer
/// functions may be called from any thread: they hold the manager's
/// recursive observer lock, also while delivering, so an observer may add or
/// remove observers from inside its notification.
#pragma once

#include <cstdint>
#include <memory>

#include "VVAddress.h"
#include "VVHash.h"
#include "VVMutex.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVProtocolRequests.h"
#include "VVValue.h"

class VVNodeDirectory;

/// The flag of an application notification [name, application, flag, observer].
enum VVApplicationNotificationFlag : std::int8_t {
    kVVAppNotifyReleased = 0,        ///< released, or renamed away from the name
    kVVAppNotifyInstantiated = 1,    ///< instantiated, or renamed to the name
    kVVAppNotifyProtocolStarted = 2, ///< a protocol serving it was run
    kVVAppNotifyProtocolStopped = 3, ///< a protocol serving it was stopped
};

class VVApplicationManager;

/// The published manager: the first manager constructed while none is
/// published. When the published manager is destroyed, the most recently
/// constructed manager still alive takes its place (null when there is
/// none), so the pointer never designates a destroyed manager, and a
/// temporary manager made while one is published never replaces it.
extern VVApplicationManager* VVModularApplicationManager;

class VVApplicationManager : public VVObjectBase, public VVProtocolRequests {
public:
    /// Registers "ApplicationManager" with the tags "application, manager".
    static VVErr registerClass();
    /// A new manager; the arguments are ignored.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVApplicationManager(const VVValue& arguments);
    /// Unpublishes the manager (see VVModularApplicationManager) and lets go
    /// of its applications and protocols. Nothing is notified; each
    /// application still held is taken off its own root first, so that it
    /// can be freed.
    ~VVApplicationManager() override;

    //==========================================================================
    // Messages on applications.

    /// [name]: creates, names and registers the local application; output
    /// [application]. kVVErrGeneric (silently) while a local application
    /// exists or for an input that is not one symbol; kVVErrGeneric with
    /// "%s application already exists" for a name in use.
    VVErr ApplicationInstantiateLocal(const VVValue& input, VVValue& output);
    /// [name]: the same for a distant application of type "mirror".
    VVErr ApplicationInstantiateDistant(const VVValue& input, VVValue& output);
    /// [old name, new name]: moves the application to the new name (old
    /// name's observers told 0 first, every protocol told, new name's
    /// observers told 1). kVVErrGeneric for a malformed input, a new name in
    /// use (logged) or an old name not in the table (silently).
    VVErr ApplicationRename(const VVValue& input, VVValue& output);
    /// [name]: notifies 0, unregisters the application from its protocols
    /// and from its root, and forgets it. kVVErrGeneric for a malformed
    /// input, kVVErrValueNotFound (logged) for an unknown name.
    VVErr ApplicationRelease(const VVValue& input, VVValue& output);
    /// [name, ...]: output [application]. kVVErrGeneric when the first
    /// element is missing or not a symbol; kVVErrValueNotFound.
    VVErr ApplicationFind(const VVValue& input, VVValue& output);

    //==========================================================================
    // Messages on protocols (the units of classes with the tag "protocol").

    /// [name]: creates the unit of that class with [this manager, activity-in
    /// callback, activity-out callback] and keeps it under the name; output
    /// [unit]. kVVErrGeneric for a malformed input, a class without the tag
    /// "protocol" ("%s is not an existing protocol"), a unit already there
    /// ("%s protocol already exists") or an invalid instance; VVException
    /// travels out when the class cannot be instantiated at all.
    VVErr ProtocolInstantiate(const VVValue& input, VVValue& output);
    /// [name, ...]: sends the unit "Stop", lets it go of this manager,
    /// forgets it and logs "%s protocol released"; nobody is notified.
    /// kVVErrGeneric without a leading symbol, kVVErrValueNotFound (logged)
    /// for a name not held.
    VVErr ProtocolRelease(const VVValue& input, VVValue& output);
    /// [name, ...]: output [unit]. kVVErrGeneric, kVVErrValueNotFound.
    VVErr ProtocolFind(const VVValue& input, VVValue& output);
    /// [] or [name, ...]: sends "Scan" to every unit or the named one.
    /// Always kVVErrNone.
    VVErr ProtocolScan(const VVValue& input, VVValue& output);
    /// [] or [name, ...]: sends "Run" to every unit or the named one; when a
    /// unit accepts, the observers of each distant application registered
    /// with it are told kVVAppNotifyProtocolStarted. Always kVVErrNone.
    VVErr ProtocolRun(const VVValue& input, VVValue& output);
    /// As ProtocolRun with "Stop" and kVVAppNotifyProtocolStopped.
    VVErr ProtocolStop(const VVValue& input, VVValue& output);

    //==========================================================================
    // Remote requests (hidden), sent by the protocol units' entry points on
    // their own threads. Addresses travel as symbol elements; the work on a
    // directory is done under its application's directory lock, and the
    // objects found are called without it. A name taken from a request never
    // reaches a hidden attribute or message, nor an attribute that holds a
    // pointer or an object: such a request answers kVVErrGeneric and is
    // logged. "value" of a "Data" object goes to "Command" as it always does.

    /// [address]; output [pointer to VVSymbol type, pointer to VVValue
    /// children, pointer to VVValue attributes], filled in place: the class
    /// name ("none" without object), the children relative to the address
    /// sorted by priority, name, instance (view containers left out), the
    /// object's visible attribute names. kVVErrGeneric when no application
    /// or node matches or the output holds no three pointers.
    VVErr ApplicationDiscover(const VVValue& input, VVValue& output);
    /// [address, pointer to a VVNodeDirectory of the caller's, empty]: copies
    /// the node at the address and its subtree into that directory (which
    /// takes the application's directory name) under the application's
    /// directory lock, at the same addresses: names, instances and counted
    /// handles on the objects; contexts are not copied. Output [pointer to
    /// the copied node]. The copy stays as it is, whatever the application's
    /// directory does, for as long as the caller keeps its directory.
    /// kVVErrGeneric without that directory or application, or the
    /// directory's lookup error (output untouched).
    VVErr ApplicationDiscoverAll(const VVValue& input, VVValue& output);
    /// [address with attribute]; output the attribute's value. kVVErrGeneric
    /// (no application, node or object, or a refused attribute: hidden, a
    /// pointer or an object, and of an application anything but "name",
    /// "version", "author" and "type"), or the object's code
    /// (kVVErrAttributeNotFound without attribute part).
    VVErr ApplicationGet(const VVValue& input, VVValue& output);
    /// [address with attribute, pointer to the value]: per matching node,
    /// "Command" to a data object for "value", else the attribute, else (not
    /// for data objects) the message of that name; a command or message
    /// refuses by its code or by an error element heading its reply. An
    /// application is never set nor sent to (kVVErrGeneric, logged). Stops
    /// at the first refusal and answers it; kVVErrGeneric without match or
    /// pointer.
    VVErr ApplicationSet(const VVValue& input, VVValue& output);
    /// ApplicationSet for the protocol base (VVProtocolRequests).
    VVErr setRequested(const VVValue& request) override;
    /// [protocol name, listening application, address with attribute,
    /// enable]: adds or removes a listener on the application holding the
    /// address ("life": a directory listener). kVVErrGeneric for an unknown
    /// application or protocol, and (logged) for a listener that is not a
    /// distant application registered with that protocol; else the error
    /// element of the application's answer, or kVVErrNone.
    VVErr ApplicationListen(const VVValue& input, VVValue& output);
    /// [reporting application, address with attribute, pointer to value]:
    /// "UpdateDirectory" ("life") or "UpdateAttribute" to that distant
    /// application. kVVErrGeneric for an unknown or the local application.
    VVErr ApplicationListenAnswer(const VVValue& input, VVValue& output);

    //==========================================================================
    // The project file (hidden messages, sent by the XML handler).

    /// [XML handler]: writes the comment "protocols setup", one "protocol"
    /// element per protocol (writeProtocolAsXml), the comment "applications
    /// namespace" and each application's namespace element. kVVErrGeneric
    /// when the input holds no handler that writes now, when a writer call
    /// failed or an application's element could not be written (the handler
    /// then keeps the previous file); else kVVErrNone.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// [XML handler], for every node of the document. The root's start stops
    /// every protocol, unregisters every application from every protocol and
    /// releases every distant application (no release notification); the
    /// root's end runs every protocol. "protocol" elements register their
    /// applications with the protocol named and set the parameters named in
    /// its "parameterNames"; application elements find or make the
    /// application and hand it their nodes. A refusal (a protocol refusing a
    /// registration, an application refusing a node) answers that error and
    /// runs again the protocols that were running when the document started.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// Writes the "protocol" element of protocol: one element per application
    /// it serves, named after it, with one XML attribute per parameter.
    /// kVVErrGeneric when a writer call failed or an application's name is no
    /// XML name; else kVVErrNone.
    VVErr writeProtocolAsXml(VVObjectBase* handler, VVObject protocol);

    //==========================================================================
    // Direct services.

    /// The local application, null when there is none.
    VVObjectBase* getApplicationLocal() const;
    /// output [local application]; kVVErrGeneric when there is no valid one.
    VVErr getApplicationLocal(VVValue& output) const;
    /// The application of that name, or null.
    VVObjectBase* findApplication(VVSymbol name) const;
    /// That application's directory, or null.
    VVNodeDirectory* findApplicationDirectory(VVSymbol name) const;
    /// The application named by the address's directory part (the local one
    /// when it has none), or null.
    VVObjectBase* findApplicationFrom(VVAddress address) const;
    /// The directory of findApplicationFrom(address), or null.
    VVNodeDirectory* findApplicationDirectoryFrom(VVAddress address) const;
    /// The protocol registered under name, or null after the log line
    /// "VVApplicationManager::findProtocol : wrong protocol name".
    VVObjectBase* findProtocol(VVSymbol name) const;
    /// The names of the protocols with which the application is registered,
    /// one symbol each, in the protocols table's order.
    VVValue getApplicationProtocolNames(VVSymbol applicationName) const;

    /// Sends "notify" [name, application, flag, observer] to each observer
    /// of name, in order, under the observer lock. kVVErrNone when a
    /// non-empty list was walked, else kVVErrGeneric.
    VVErr notifyApplicationObservers(VVSymbol name, VVObject application,
                                     VVApplicationNotificationFlag flag);
    /// Adds observer for name unless it is there already. kVVErrNone.
    VVErr addApplicationObserver(VVSymbol name, const VVObject& observer);
    /// Removes observer for name (the name's entry goes with its last one).
    /// kVVErrValueNotFound when the name has no entry or the observer is
    /// not in it.
    VVErr removeApplicationObserver(VVSymbol name, const VVObject& observer);

    //==========================================================================
    // Attribute getters.

    VVErr getApplications(VVValue& value);
    VVErr getApplicationNames(VVValue& value);
    /// The local application's name; kVVErrGeneric when there is none.
    VVErr getApplicationLocalName(VVValue& value);
    VVErr getProtocolNames(VVValue& value);
    /// "readNodeLimit" (int32): the most nodes one reading of a namespace or
    /// project file may make, in all its applications together; the reading
    /// stops with kVVErrGeneric before an element that would pass it.
    /// kVVReadNodeLimit (100000) until set. Set it as an attribute of the
    /// manager before the reading; one number (saturated to int32) is taken,
    /// anything else or a negative number is refused with kVVErrInvalidValue
    /// and the limit stays.
    VVErr setReadNodeLimit(const VVValue& value);
    /// The current "readNodeLimit".
    std::int32_t getReadNodeLimit() const noexcept { return mReadNodeLimit; }

private:
    VVErr instantiateApplication(const VVValue& input, VVValue& output, bool isLocal);
    VVObject findApplicationHandle(VVSymbol name) const;
    /// The unit under name, or an empty handle; nothing logged.
    VVObject findProtocolHandle(VVSymbol name) const;
    /// The application of the address (the published manager's, as the
    /// remote requests resolve it), or an empty handle.
    static VVObject targetApplication(VVAddress address);
    /// One object's part of ApplicationSet; its code.
    static VVErr setOne(const VVObject& object, VVSymbol attribute, const VVValue& value);
    /// Sends message ("Run" or "Stop") to the unit and, when it accepts,
    /// tells the distant applications registered with it.
    void runOrStop(VVSymbol protocolName, VVSymbol message, VVApplicationNotificationFlag flag);
    /// The protocol a Run or Stop names ([name]), or every protocol ([]).
    VVValue namedOrAllProtocols(const VVValue& input) const;
    /// A refusing setter for the computed attributes.
    VVErr refuseSet(const VVValue& value);

    VVHash mApplications;
    VVHash mProtocols;
    VVObject mApplicationLocal;
    VVObject mApplicationBeingRead;
    /// Name -> one pointer element holding a VVList of [observer] items.
    VVHash mApplicationObservers;
    std::unique_ptr<VVMutex> mObserverMutex;
    VVObject mProtocolBeingRead;
    std::int32_t mReadNodeLimit;
    /// The protocols running when the project file being read started.
    VVValue mProtocolsRunningBeforeRead;

    VVErr readProtocolElement(VVObjectBase* handler);
    VVErr readProtocolParameters(VVObjectBase* handler);
    VVErr readApplicationNode(VVObjectBase* handler);
    void startReadingProject();
    /// Answers err after running again the protocols running at the start.
    VVErr abandonReading(VVErr err);
};

/// The activity callbacks of a unit: baton [protocol name]; the local
/// application's "monitorIn" (respectively "monitorOut") becomes [protocol
/// name, data...]. kVVErrNone; kVVErrGeneric, doing nothing, while there is
/// no published manager or no local application.
VVErr VVApplicationManagerProtocolMonitorInCallback(const VVValue& baton, const VVValue& data);
VVErr VVApplicationManagerProtocolMonitorOutCallback(const VVValue& baton, const VVValue& data);

/// addApplicationObserver on the published manager; kVVErrGeneric when none
/// is published.
VVErr VVApplicationManagerAddApplicationObserver(VVSymbol name, VVObject observer);
/// removeApplicationObserver on the published manager; kVVErrGeneric when
/// none is published.
VVErr VVApplicationManagerRemoveApplicationObserver(VVSymbol name, VVObject observer);
