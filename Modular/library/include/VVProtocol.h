/// The base of protocol units, the plug-ins that carry requests and answers
/// between the applications of this process and distant applications. A
/// unit registers its class with the tag "protocol" under its own name, is
/// created by the application manager with [manager, activity-in callback,
/// activity-out callback], and does all transport work in the pure virtual
/// operations below; the base sends nothing over any wire.
///
/// The base holds what every unit shares: the manager, the two activity
/// callbacks, the registered distant applications with one parameter table
/// each, the selected application, the identity and capability flags, the
/// running flag and the parameter names. It offers the registration
/// messages, the entry points a unit calls when traffic arrives (they turn
/// it into the manager's remote requests and answer through the unit), and
/// the parameter accessors.
///
/// Attributes, in registration order: "applicationNames" (the registered
/// names), "name", "version", "author" (symbols), "get", "set", "listen",
/// "discover", "discoverAll" (booleans), all read-only, and "monitor"
/// (boolean, read and write; stored for the unit, never read by the base).
/// Messages: "ApplicationRegister", "ApplicationRename",
/// "ApplicationUnregister", "ApplicationSelect", "ApplicationSelectLocal",
/// "isRegistered", "Scan", "Run", "Stop".
///
/// A unit must: set mName to its class name, give the five capability flags
/// their values, fill mParameterNames before any application registers and
/// offer an attribute "parameterNames" and one attribute per parameter name
/// (through getApplicationParameters / setApplicationParameters), and set
/// mRunning when it starts and stops.
///
/// Threads: the messages come from the host's thread; a unit may call the
/// entry points from a thread of its own. The running flag is atomic, the
/// registered-application table is thread protected and the manager handle
/// is read under a small lock, so an entry point called on a protocol thread
/// meets a consistent base while the host registers applications or the
/// manager releases the unit. Selecting an application and then reading a
/// parameter are two calls on shared state and are not atomic together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VVAddress.h"
#include "VVHash.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVProtocolRequests;
class VVNode;

/// The longest address text (in bytes) an entry point takes from a peer; a
/// longer one is refused with kVVErrGeneric, logged, nothing asked nor
/// answered.
inline constexpr std::size_t kVVProtocolAddressLimit = 4096;

/// The count of attempts a request is on; every caller in the system passes 0.
using VVProtocolTryCount = std::uint32_t;

class VVProtocol : public VVObjectBase {
public:
    /// arguments: [manager, activity-in callback, activity-out callback], each
    /// an object element; a missing or non-object element leaves that handle
    /// empty (the unit then reaches no manager, or reports no activity). Not
    /// running, monitor off, identity and selection empty.
    explicit VVProtocol(const VVValue& arguments);
    /// Deletes the parameter tables and lets go of the handles.
    ~VVProtocol() override;

    VVProtocol(const VVProtocol&) = delete;
    VVProtocol& operator=(const VVProtocol&) = delete;

    //==========================================================================
    // Operations of the unit. "to" is the name of a distant application: the
    // one asked, or the one whose request is answered. Each answers kVVErrNone
    // or the unit's error code.

    /// Looks for distant applications ("Scan" message; the manager sends none).
    virtual VVErr Scan(const VVValue& input, VVValue& output) = 0;
    /// Starts the transport and sets mRunning ("Run"; the manager sends no
    /// argument).
    virtual VVErr Run(const VVValue& input, VVValue& output) = 0;
    /// Stops it ("Stop"); ApplicationUnregister calls it with [name].
    virtual VVErr Stop(const VVValue& input, VVValue& output) = 0;
    /// Asks to what lies at address; fills the three results with the answer.
    virtual VVErr EmitDiscoverRequest(VVSymbol to, VVAddress address, VVSymbol& returnedType,
                                      VVValue& returnedChildren, VVValue& returnedAttributes,
                                      VVProtocolTryCount tryCount) = 0;
    /// Asks for the node at address with its subtree. Nothing in the system
    /// calls it.
    virtual VVErr EmitDiscoverAllRequest(VVSymbol to, VVAddress address,
                                         VVProtocolTryCount tryCount) = 0;
    /// Asks for the attribute of address; fills returnedValue with the answer.
    virtual VVErr EmitGetRequest(VVSymbol to, VVAddress address, VVValue& returnedValue,
                                 VVProtocolTryCount tryCount) = 0;
    /// Sets the attribute of address (or sends the message of that name).
    virtual VVErr EmitSetRequest(VVSymbol to, VVAddress address, const VVValue& value,
                                 VVProtocolTryCount tryCount) = 0;
    /// Starts (enable) or stops listening to the attribute of address.
    virtual VVErr EmitListenRequest(VVSymbol to, VVAddress address, bool enable,
                                    VVProtocolTryCount tryCount) = 0;
    virtual VVErr EmitDiscoverAnswer(VVSymbol to, VVAddress address, VVSymbol& returnedType,
                                     VVValue& returnedChildren, VVValue& returnedAttributes,
                                     VVErr err) = 0;
    /// node is null when the manager found none. Otherwise it is a copy of
    /// the node and its subtree made for this answer (same addresses, names
    /// and objects, no contexts): the unit may read it on its own thread,
    /// whatever the host does to the namespace meanwhile, until this call
    /// returns, and must not keep it longer.
    virtual VVErr EmitDiscoverAllAnswer(VVSymbol to, VVAddress address, VVNode* node,
                                        VVErr err) = 0;
    virtual VVErr EmitGetAnswer(VVSymbol to, VVAddress address, const VVValue& returnedValue,
                                VVErr err) = 0;
    virtual VVErr EmitListenAnswer(VVSymbol to, VVAddress address, const VVValue& returnedValue,
                                   VVErr err) = 0;

    //==========================================================================
    // Entry points: the unit calls them when traffic arrives from the distant
    // application "from". Any thread; they take no lock of their own beyond
    // reading the manager handle, and nothing reports to the activity
    // callbacks (a unit calls MonitorInMessage itself). Get, set, listen and
    // listen-answer complete an address without attribute with ":value". An
    // address longer than kVVProtocolAddressLimit is refused by all six.

    /// While running: "ApplicationDiscover" [address], then EmitDiscoverAnswer
    /// with its results and error (also on failure); answers the emit's code.
    /// kVVErrGeneric, nothing asked nor answered, while stopped.
    VVErr ReceiveDiscoverRequest(VVSymbol from, VVAddress address);
    /// While running: "ApplicationDiscoverAll" [address, pointer to a copy
    /// directory of this call's], then EmitDiscoverAllAnswer with the copied
    /// node (null when the manager gave no pointer) and its error.
    /// kVVErrGeneric while stopped.
    VVErr ReceiveDiscoverAllRequest(VVSymbol from, VVAddress address);
    /// While running: "ApplicationGet" [completed address], then EmitGetAnswer
    /// with the completed address, the value and the error. kVVErrGeneric
    /// while stopped.
    VVErr ReceiveGetRequest(VVSymbol from, VVAddress address);
    /// "ApplicationSet" [completed address, pointer to value], also while
    /// stopped; answers its error. Nothing is answered to from. A value that
    /// holds pointer or object elements is refused (kVVErrInvalidType,
    /// logged): a peer never hands objects or addresses of memory on.
    VVErr ReceiveSetRequest(VVSymbol from, VVAddress address, const VVValue& value);
    /// "ApplicationListen" [this unit's name, from, completed address, enable].
    /// When it fails and the unit runs, EmitListenAnswer (from, completed
    /// address, empty value, error) and its code. Otherwise kVVErrGeneric,
    /// also when the manager accepted the request: peers' units rely on this
    /// code, so success reads 1 here, not 0. A from that is not a distant
    /// application registered with this unit (or is the local application's
    /// name) is refused (logged) without asking the manager, and answered as
    /// a failure: EmitListenAnswer with kVVErrGeneric while the unit runs.
    VVErr ReceiveListenRequest(VVSymbol from, VVAddress address, bool enable);
    /// "ApplicationListenAnswer" [from, completed address, pointer to value];
    /// failure and success answered as ReceiveListenRequest. The same check
    /// of from, and the same refusal of pointer and object elements.
    VVErr ReceiveListenAnswer(VVSymbol from, VVAddress address, const VVValue& value);

    //==========================================================================
    // Services for units and for the manager.

    /// The registered application names, in the table's order. kVVErrNone.
    VVErr getApplicationNames(VVValue& value);
    /// value becomes the parameter of the selected application: kVVErrNone,
    /// kVVErrValueNotFound for an unknown parameter, kVVErrGeneric (value
    /// untouched) when the selected application is not registered.
    VVErr getApplicationParameters(VVSymbol parameterName, VVValue& value) const;
    /// Replaces that parameter of the selected application. kVVErrGeneric,
    /// nothing changed, when the application is not registered or the name
    /// was not a parameter name at its registration.
    VVErr setApplicationParameters(VVSymbol parameterName, const VVValue& value);
    /// The first element, an object, becomes the manager (anything else
    /// empties it). kVVErrNone.
    VVErr setApplicationManager(const VVValue& value);
    /// Lets go of the manager; the manager calls it when it releases the unit,
    /// so that the unit's reference does not keep the manager alive. Entry
    /// points answer kVVErrGeneric from then on. Any thread.
    void releaseApplicationManager();
    /// Sends "notify" with message to the activity-in callback; its code.
    VVErr MonitorInMessage(const VVValue& message);
    /// The same with the activity-out callback.
    VVErr MonitorOutMessage(const VVValue& message);

    /// True when name is a registered application. Any thread.
    bool isApplicationRegistered(VVSymbol name) const;
    /// The running flag. Any thread.
    bool isRunning() const noexcept { return mRunning.load(); }
    /// The unit's name (its class name).
    VVSymbol getProtocolName() const noexcept { return mName; }
    /// The selected application.
    VVSymbol getSelectedApplication() const noexcept { return mSelectedApplication; }

    //==========================================================================
    // Messages.

    /// [name]: reads the local application's name from the manager, selects
    /// name and gives it a parameter table with one empty value per parameter
    /// name. The manager's application of that name, unless it is the local
    /// one, gets the type "mirror" (discover or discoverAll true) or "proxy".
    /// kVVErrGeneric for an input that is not one symbol or a name already
    /// registered (its parameters stay); else kVVErrNone.
    VVErr ApplicationRegister(const VVValue& input, VVValue& output);
    /// [old, new]: moves old's table to new (replacing new's). kVVErrGeneric
    /// for a malformed input or an old name not registered.
    VVErr ApplicationRename(const VVValue& input, VVValue& output);
    /// [name]: selects name, calls Stop [name], deletes its table.
    /// kVVErrGeneric for a malformed input or a name not registered (Stop is
    /// then not called).
    VVErr ApplicationUnregister(const VVValue& input, VVValue& output);
    /// [name]: selects it (the empty symbol for anything else). kVVErrNone.
    VVErr ApplicationSelect(const VVValue& input, VVValue& output);
    /// Selects the local application's name. kVVErrNone.
    VVErr ApplicationSelectLocal();
    /// [name]: output [true] when registered, else [false]. kVVErrNone.
    VVErr isRegistered(const VVValue& input, VVValue& output);

protected:
    /// A counted handle on the manager, empty once released. Any thread.
    VVObject applicationManager() const;
    /// The same, with the manager's request interface when it implements
    /// one (null otherwise), found once when the manager is set.
    VVObject applicationManager(VVProtocolRequests*& requests) const;

    VVSymbol mLocalApplicationName;
    VVObject mActivityInCallback;
    VVObject mActivityOutCallback;
    VVSymbol mName;
    VVSymbol mVersion;
    VVSymbol mAuthor;
    bool mGet = false;
    bool mSet = false;
    bool mListen = false;
    bool mDiscover = false;
    bool mDiscoverAll = false;
    std::atomic<bool> mRunning{false};
    bool mMonitor = false;
    VVSymbol mSelectedApplication;
    VVValue mParameterNames;

private:
    /// Rereads the manager's "applicationLocalName".
    void refreshLocalApplicationName();
    /// The parameter table of name, or null.
    VVHash* findParameters(VVSymbol name) const;
    /// Refuses traffic whose sender is no distant application registered with
    /// this unit; logs the refusal.
    bool isAcceptedSender(VVSymbol from, const char* what) const;

    /// Sets both manager fields under the lock.
    void storeApplicationManager(VVObject manager);

    mutable std::mutex mManagerMutex;
    VVObject mApplicationManager;
    VVProtocolRequests* mManagerRequests = nullptr;
    /// Name -> one pointer element to the table held in mParameterTables.
    VVHash mApplicationParameters;
    std::vector<std::unique_ptr<VVHash>> mParameterTables;
};

//==============================================================================
// Callback functions, installed as the "function" of "callback" objects
// whose baton is [protocol (object), distant application name (symbol),
// address (symbol)]. Each answers kVVErrGeneric, sending nothing, when the
// baton holds no protocol or the protocol is not running; otherwise the
// code of the operation it calls (tryCount 0). They run on the thread that
// notifies and take no lock.

/// data [attribute name, pointer to the value to fill]: EmitGetRequest to the
/// baton's address with that attribute.
VVErr VVProtocolGetAttributeCallback(const VVValue& baton, const VVValue& data);
/// data [attribute name, pointer to the new value]: EmitSetRequest.
VVErr VVProtocolSetAttributeCallback(const VVValue& baton, const VVValue& data);
/// data [message name, pointer to the message's value]: EmitSetRequest with
/// the message name as attribute.
VVErr VVProtocolSendMessageCallback(const VVValue& baton, const VVValue& data);
/// data [attribute name, enable]: EmitListenRequest.
VVErr VVProtocolListenAttributeCallback(const VVValue& baton, const VVValue& data);
/// data: the new value of a listened attribute: EmitListenAnswer at the
/// baton's address, kVVErrNone as error.
VVErr VVProtocolAttributeCallback(const VVValue& baton, const VVValue& data);
/// data: a directory notification [address, node, flag, observer]:
/// EmitListenAnswer at that address with the attribute "life" and [class
/// name] (["none"] without object) for a creation, ["delete"] for a
/// destruction, an empty value for any other flag.
VVErr VVProtocolDirectoryCallback(const VVValue& baton, const VVValue& data);
