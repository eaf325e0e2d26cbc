/// The registered class "Application": one namespace with a name. The local
/// application's node directory holds the objects of this process; a distant
/// application (type "mirror" or "proxy") stands for the namespace of another
/// program, reached through protocol units. Only the application manager
/// creates applications, names them and registers each at the root of its
/// own directory.
///
/// Threads: registration, unregistration, renaming, retrieval and sending in
/// the directory may come from several threads (the host's and the protocol
/// units'), and so may a distant application's updates, building, mirror and
/// proxy creation and the namespace file's reading and writing. Every read
/// and change of the directory's tree, and of the cached attribute names, is
/// made under the application's own recursive directory lock; what the work
/// needs of the tree is copied under it (counted object handles, names,
/// addresses), and the objects, protocol units and callbacks are called
/// after it is released. Only the directory's own notifications run inside
/// it. The other attributes and messages are used from one thread at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "VVAddress.h"
#include "VVHash.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVNode;
class VVNodeDirectory;
class VVProtocol;
class VVXmlHandler;

/// The deepest level below the root that building a distant namespace
/// discovers; deeper nodes are not asked for and the build answers an error.
/// A namespace file may not reach deeper either.
inline constexpr unsigned int kVVDistantDepthLimit = 64;
/// The default of an application's "buildRequestLimit": the most requests
/// (discoveries and reads) one build of a distant namespace sends.
inline constexpr std::int32_t kVVDistantBuildRequestLimit = 100000;
/// The most nodes one element of a namespace file may make (its instance
/// count times the fold count); beyond it reading stops with an error.
inline constexpr std::int64_t kVVNamespaceElementNodeLimit = 10000;
/// The default of the manager's "readNodeLimit": the most nodes one reading
/// of a namespace or project file may make in all its applications.
inline constexpr std::int32_t kVVReadNodeLimit = 100000;

class VVApplication : public VVObjectBase {
public:
    /// Registers "Application" with the tags "modularLibrary, application".
    static VVErr registerClass();
    /// A new application; the arguments are handed to the base only.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// An application of type "local" with an empty name and a directory of
    /// that name holding only its root.
    explicit VVApplication(const VVValue& arguments);
    /// Deletes the directory, which releases the objects of its nodes.
    ~VVApplication() override;

    /// The application's name (the "name" attribute).
    VVSymbol getApplicationName() const noexcept { return mName; }
    /// The application's type: "local", "mirror" or "proxy".
    VVSymbol getType() const noexcept { return mType; }
    /// The node directory; never null, owned by the application.
    VVNodeDirectory* getDirectory() const noexcept { return mDirectory; }
    /// The table application-side name -> framework-side name.
    VVHash& getAppNameTable() noexcept { return mAppNames; }
    /// The table framework-side name -> application-side name.
    VVHash& getVVNameTable() noexcept { return mVVNames; }

    //==========================================================================
    // Attribute accessors.

    /// Renames the application and its directory to the first element (a
    /// non-symbol gives the empty symbol), then tells the published manager
    /// with "ApplicationRename" [old name, new name], also when the name does
    /// not change. When the manager refuses because another application holds
    /// the new name, the old name is restored and kVVErrGeneric answered;
    /// otherwise kVVErrNone.
    VVErr setName(const VVValue& value);
    /// Stores the first element as a boolean and sets "monitor" on every
    /// protocol that serves the application. kVVErrNone.
    VVErr setMonitor(const VVValue& value);
    /// Leaves value untouched: activity is passed on, never stored. kVVErrNone.
    VVErr getMonitorIn(VVValue& value);
    /// Sends "notify" with value to the observers of "monitorIn". kVVErrNone.
    VVErr setMonitorIn(const VVValue& value);
    /// As getMonitorIn, for the outgoing activity.
    VVErr getMonitorOut(VVValue& value);
    /// As setMonitorIn, to the observers of "monitorOut".
    VVErr setMonitorOut(const VVValue& value);
    /// The names of the cached attributes; kVVErrGeneric unless type "mirror".
    VVErr getCachedAttributes(VVValue& value);
    /// Replaces the cached attribute names and tells every object of the
    /// directory ("AttributeCache" for each added name, "AttributeUncache"
    /// for each dropped one). kVVErrGeneric, changing nothing, unless type
    /// "mirror"; else kVVErrNone.
    VVErr setCachedAttributes(const VVValue& value);
    /// "buildRequestLimit" [count]: the most requests one DirectoryBuild
    /// (or buildNode) may send the distant application; a build that would
    /// send more stops asking and answers kVVErrGeneric, keeping what it
    /// built. kVVErrInvalidValue, nothing changed, unless one number of at
    /// least 1 (its integer part is kept, at most the int32 limit).
    VVErr setBuildRequestLimit(const VVValue& value);
    /// The keys of the application-name table, or one empty symbol when it
    /// is empty. kVVErrNone.
    VVErr getAllAppNames(VVValue& value);
    /// The keys of the framework-name table, or one empty symbol. kVVErrNone.
    VVErr getAllVVNames(VVValue& value);

    //==========================================================================
    // Name conversion.

    /// One symbol in: out becomes the entry of the framework-name table for
    /// it (kVVErrValueNotFound, out unchanged, when there is none). An empty
    /// input: kVVErrNone, nothing changes. Otherwise position by position each
    /// symbol with an entry replaces out's element at that position by the
    /// entry's symbol; other positions keep out's element. When out holds
    /// fewer elements than the input it is first completed with copies of the
    /// input's elements; out is never written beyond its size. kVVErrNone.
    VVErr ConvertToAppName(const VVValue& input, VVValue& output);
    /// The same with the application-name table.
    VVErr ConvertToVVName(const VVValue& input, VVValue& output);

    //==========================================================================
    // The namespace file (sent by the XML handler).

    /// [XML handler]: writes one element "application" (name, author,
    /// version, type and, for a mirror, cachedAttributes) holding one "node"
    /// element per node below the root, depth first, with the class and the
    /// readable attributes of its object (see writeNodeAsXml). kVVErrGeneric
    /// when the input holds no XML handler or the handler writes nothing now;
    /// otherwise the writer's error (kVVErrGeneric) or kVVErrNone.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// [XML handler]: takes the handler's current node. "application" clears
    /// a distant application's directory and reads the header (type,
    /// author, version, debug, learn, cachedAttributes; a distant
    /// application never becomes "local"); "conversionTable" empties the
    /// application-name table; "entry" (App, VV) and "convert" (appName,
    /// vvName) add a pair to the name tables; any other element is one node
    /// (readNodeFromXml), whose objects a mirror or proxy application makes.
    /// kVVErrGeneric when the input holds no XML handler, or when an element
    /// would make more than kVVNamespaceElementNodeLimit nodes (reading then
    /// stops, and the open fold is closed), when the nodes made in the whole
    /// reading would pass the manager's "readNodeLimit" (kVVReadNodeLimit
    /// without manager), when a node's address would lie more than
    /// kVVDistantDepthLimit levels below the root, or when an element's
    /// address holds a level that is empty, "..", has no name or holds a
    /// '*' (reading stops in each case); else kVVErrNone.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// Writes node's element (unless it holds the application) and its
    /// children's, from a copy of the subtree taken under the directory
    /// lock. The writer's first error, else kVVErrNone.
    VVErr writeNodeAsXml(VVXmlHandler& handler, VVNode* node);
    /// Reads one element event of a node (start or end). kVVErrNone, or
    /// kVVErrGeneric past the node or depth bound.
    VVErr readNodeFromXml(VVXmlHandler& handler);

    //==========================================================================
    // Building a distant namespace. The protocol used is always the first
    // that serves the application. Runs on the caller's thread (the host's,
    // or a protocol's for the updates); the protocol may block while it waits
    // for the distant application, and the directory lock is never held
    // meanwhile: each node is placed under it once its object is made.

    /// Makes a "Mirror" of objectType at address with the callbacks the
    /// protocol's "get", "set" and "listen" allow (each a "callback" whose
    /// baton is [protocol, application name, address]); a mirror without
    /// attributes is given the attributes named. The node at address takes
    /// it, or a new node is made. An empty object for objectType "" or "none".
    VVObject appendMirrorObject(VVProtocol* protocol, VVAddress address, VVSymbol objectType,
                                const VVValue& attributes);
    /// Makes a "Data" of service whose every output is sent to the distant
    /// application as a set of "value"; placed as appendMirrorObject does.
    VVObject appendProxyData(VVProtocol* protocol, VVAddress address, VVSymbol service);
    /// Makes a "Container" at a new node of address (its own context).
    VVObject appendProxyContainer(VVProtocol* protocol, VVAddress address);
    /// Discovers address and, recursively, its children, making one object
    /// per node. A child named more than once in one discovery is built
    /// once. The discovery's error at once; kVVErrGeneric after a failed
    /// child, a child deeper than kVVDistantDepthLimit, a child whose name is
    /// no symbol or not one level below (all skipped), or once the build has
    /// sent "buildRequestLimit" requests (nothing more is asked); the service
    /// request's error for a proxy.
    VVErr buildNode(VVProtocol* protocol, VVAddress address, unsigned int depth = 0);

    /// Clears the directory and builds it from "/" (kVVErrGeneric for the
    /// local application, nothing touched, or without protocol).
    VVErr DirectoryBuild();
    /// [enable (int32 or boolean)]: asks the distant application to report
    /// (or stop reporting) every creation and destruction. kVVErrGeneric for
    /// another input, the local application or without protocol; else the
    /// listen request's code.
    VVErr DirectoryObserve(const VVValue& input, VVValue& output);
    /// [address, objectType] (a mirror application): output [mirror].
    VVErr MirrorObjectInstantiate(const VVValue& input, VVValue& output);
    /// [address, service] (a proxy application): output [Data].
    VVErr ProxyDataInstantiate(const VVValue& input, VVValue& output);
    /// [address, pointer to the reported value]: a reported creation
    /// ([class name], or any in learn mode) makes an object; ["delete"]
    /// removes the node. kVVErrGeneric for an unknown address to delete, a
    /// creation at an address held already (also one another thread's report
    /// made while this object was being made), or without protocol.
    VVErr UpdateDirectory(const VVValue& input, VVValue& output);
    /// [address with attribute, pointer to the reported value]: a mirror
    /// takes the report (updateAttributeValue), another object has the
    /// attribute set. In learn mode UpdateDirectory is applied first.
    /// kVVErrGeneric when no valid object is at the address, or when the
    /// attribute is one a remote request may not set (hidden, a pointer or
    /// an object, or any attribute of an application).
    VVErr UpdateAttribute(const VVValue& input, VVValue& output);

    //==========================================================================
    // Directory messages.

    /// [address, object, context (pointer, only as the third of exactly
    /// three)]: registers the object. "/" only replaces the root's object
    /// (output untouched, that operation's code). Otherwise output becomes
    /// [effective address, node] (the absolute address with the instance
    /// given when the name was taken). kVVErrGeneric for a malformed input;
    /// else the directory's code.
    VVErr ObjectRegister(const VVValue& input, VVValue& output);
    /// [address]: output becomes [the node's object] and the node is removed
    /// (for "/" only its object is emptied). kVVErrGeneric for a malformed
    /// input or an address without node; else the directory's code.
    VVErr ObjectUnregister(const VVValue& input, VVValue& output);
    /// [object, name]: renames the first node holding the object to the
    /// relative one-level name (first free instance when taken); output
    /// becomes [name.instance]. kVVErrGeneric for a malformed input, a name
    /// that is not one relative level, or an object held by no node.
    VVErr ObjectRename(const VVValue& input, VVValue& output);
    /// [address] (wildcards allowed): appends the valid object of every
    /// matching node to output. kVVErrGeneric for a malformed input; the
    /// lookup's code when nothing matches.
    VVErr ObjectRetreive(const VVValue& input, VVValue& output);
    /// [address, value...]: sends the value to the objects at the address:
    /// "Command" to a "Data" object (address attribute "value" or none),
    /// otherwise sets the attribute, or, when an object other than a "Data"
    /// has no such attribute, sends the message of that name. A command or
    /// message fails by its code or by an error element heading its reply.
    /// The first failing delivery stops the walk; kVVErrNone whenever the
    /// lookup found nodes. When it found none: the lookup's code for the
    /// local application; for a distant one the value goes to its first
    /// protocol as a set request and that request's code is answered (the
    /// lookup's code, and the manager's wrong-protocol line, when no
    /// protocol serves it). kVVErrGeneric for a malformed input.
    VVErr ObjectSend(const VVValue& input, VVValue& output);
    /// Sends "Init" to every object of the directory but the application
    /// itself, parents before children, siblings in priority, name, instance
    /// order. Always kVVErrNone.
    VVErr Init();
    /// kVVErrGeneric for the local application; otherwise empties the
    /// directory (observers told) and registers the application at its new
    /// root, then frees the dropped nodes and lets go of their objects
    /// (after the directory lock). When the clear runs inside a change or a
    /// notification of this directory (an observer's), the dropped nodes are
    /// kept alive until a later clear or the application's end, since that
    /// change may still hold them. kVVErrNone.
    VVErr DirectoryClear();

    //==========================================================================
    // Listeners of distant applications (hidden messages, sent by the
    // manager's "ApplicationListen"). A listener is keyed by the requesting
    // application's name and the address; names holding "<>" cannot make two
    // keys meet. Each holds the directory lock for its work.

    /// [protocol, requesting application, address]: observes the creation and
    /// destruction of nodes at and below the address with a "callback" whose
    /// function is VVProtocolDirectoryCallback and whose baton is the input.
    /// kVVErrGeneric, nothing changed, when the key is listened to already.
    VVErr AddDirectoryListener(const VVValue& input, VVValue& output);
    /// [requesting application, address]: kVVErrGeneric for a key not
    /// listened to; else the directory's removal code.
    VVErr RemoveDirectoryListener(const VVValue& input, VVValue& output);
    /// [protocol, requesting application, address with attribute]: observes
    /// that attribute of every object present now at the address (wildcards
    /// allowed) that has it and may be reached remotely (neither hidden nor a
    /// pointer or an object; of an application only "name", "version",
    /// "author" and "type"), with VVProtocolAttributeCallback. Its baton is
    /// the input; for an address with a wildcard, the address element is that
    /// node's own address, so that the answers tell the nodes apart.
    /// kVVErrNone, also when the key is listened to already (nothing more is
    /// observed) or nothing matches (nothing cached, a later call tries again).
    VVErr AddAttributeListener(const VVValue& input, VVValue& output);
    /// [requesting application, address with attribute]: kVVErrGeneric for a
    /// key not listened to, and when the address matches nothing any more
    /// (the listener then stays). Otherwise every callback of the listener is
    /// unregistered from the object it observes, wherever that object is now,
    /// and the listener goes: kVVErrNone.
    VVErr RemoveAttributeListener(const VVValue& input, VVValue& output);

    /// The lock that serialises work on the directory's tree (recursive). The
    /// remote requests hold it for their lookups; never hold it while calling
    /// an object that may wait for another thread.
    std::recursive_mutex& getDirectoryMutex() const noexcept { return mDirectoryMutex; }

    /// Sends "AttributeCache" [name] (cache) or "AttributeUncache" [name] to
    /// the valid object of node and of each node below it. kVVErrNone. It
    /// walks the tree while it calls the objects: on the tree's only thread.
    static VVErr cacheAttributeNode(VVNode* node, VVSymbol attributeName, bool cache);

    /// Records one passing assertion and finishes the self-test.
    virtual VVErr test(VVValue& result);

private:
    /// The first protocol serving this application (a counted handle), or
    /// an empty handle.
    VVObject firstProtocol() const;
    /// Under the directory lock, puts object at the node of address, or at a
    /// new node there. Answers the object the node held before, for the
    /// caller to let go of after the lock.
    [[nodiscard]] VVObject placeObject(VVAddress address, const VVObject& object);
    /// Under the directory lock, makes a node for object at address unless
    /// the address matches a node already; true when it made one.
    bool placeObjectWhereNoneIs(VVAddress address, const VVObject& object);
    /// True when the address (wildcards allowed) matches a node now.
    bool isHeld(VVAddress address) const;
    /// A copy of the cached attribute names, taken under the directory lock.
    VVValue cachedAttributeNames() const;
    /// The mirror appendMirrorObject places, made without placing it.
    VVObject makeMirrorObject(VVProtocol* protocol, VVAddress address, VVSymbol objectType,
                              const VVValue& attributes) const;
    /// The proxy "Data" appendProxyData places, made without placing it.
    VVObject makeProxyData(VVProtocol* protocol, VVAddress address, VVSymbol service) const;
    /// buildNode's walk; requestsLeft counts down the requests it may send.
    VVErr buildNodeWithin(VVProtocol* protocol, VVAddress address, unsigned int depth,
                          std::int64_t& requestsLeft);
    /// Appends the valid object of node and of every node below it. Under
    /// the directory lock.
    static void collectObjects(VVNode* node, std::vector<VVObject>& objects);
    VVErr readApplicationHeader(VVXmlHandler& handler);
    void readConversion(VVXmlHandler& handler, VVSymbol appAttribute, VVSymbol vvAttribute,
                        bool bothRequired);
    VVObject makeReadObject(VVXmlHandler& handler, VVProtocol* protocol, VVAddress address,
                            VVSymbol objectName, std::vector<VVSymbol>& leftOut);
    /// Stops the reading of the document (the open fold closes); logs the
    /// reading address with the reason when one is given. kVVErrGeneric.
    VVErr stopReading(const char* reason);
    /// Sets each XML attribute of the current element on object, but the
    /// element's own keys, the names left out and the object's internals.
    void setReadAttributes(VVXmlHandler& handler, VVObjectBase& object,
                           const std::vector<VVSymbol>& leftOut);
    VVErr convertNames(const VVHash& table, const VVValue& input, VVValue& output) const;
    /// One delivery of ObjectSend to object; answers its code.
    VVErr sendTo(const VVObject& object, VVSymbol attribute, const VVValue& value) const;
    void collectInitOrder(VVNode* node, std::vector<VVObject>& objects) const;
    VVErr notifyOwnAttribute(VVSymbol attribute, const VVValue& value);

    VVNodeDirectory* mDirectory = nullptr;
    /// mDirectory as the untyped pointer the "directory" attribute reads.
    void* mDirectoryPointer = nullptr;
    VVSymbol mName;
    VVSymbol mType;
    VVSymbol mVersion;
    VVSymbol mAuthor;
    bool mMonitor = false;
    bool mDebug = false;
    bool mLearn = false;
    std::int32_t mBuildRequestLimit = kVVDistantBuildRequestLimit;
    VVHash mCachedAttributes;
    VVHash mDirectoryListeners;
    VVHash mAttributeListeners;
    VVHash mAppNames;
    VVHash mVVNames;
    VVAddress mReadingAddress;
    /// The reading address before each open node element, restored at its
    /// end: an element may add no level (an instance element) or several.
    std::vector<VVAddress> mReadingAddresses;
    VVAddress mFoldAddress;
    std::int32_t mFoldCount = 0;
    /// Reading stopped at a bound; the rest of the document is not read.
    bool mReadingStopped = false;
    /// Serialises this application's work on its directory's tree.
    mutable std::recursive_mutex mDirectoryMutex;
};

/// The function of every proxy "Data": sends data to the distant application
/// as a set of the attribute "value" at the baton's address (baton
/// [protocol, application name, address]); answers the request's code.
VVErr VVApplicationProxyDataValueCallback(const VVValue& baton, const VVValue& data);
