/// The registered class "Container" (tags "node, container"): the object
/// behind a model or a view. Once its "address" is set it caches the objects
/// registered below that address by its own host context (parameters,
/// messages, returns, viewers, sub-containers, any other object), observes
/// the attribute of each that carries its changing value, and reports every
/// change through its two callbacks (first [relative address], then the
/// value) and to the observers of "monitor" [relative address, value...],
/// so that a parent container hears its sub-containers. A directory observer
/// keeps the cache current. The cache also serves "Send" by relative address
/// (wildcards in priority order), "Init", the alias and the reference page.
///
/// Attributes: "priority", "description", "service", "tags",
/// "initialized" (read-only, hidden), "active", "address" (hidden),
/// "alias", "monitor" and "content" (read-only: the cached keys in ascending
/// byte order). Messages: "Send", "Init", "Rename", "AliasRemove",
/// "WriteAsText".
///
/// The observers it makes refer to it by a plain pointer, never by a counted
/// handle: the container is freed with its owner's last reference, and it
/// unregisters (and detaches) every observer when it unbinds. A callback or
/// observer may drop that last reference while the container reports or
/// sends: the report completes (both callbacks, then "monitor") and the
/// container is freed when the call ends.
///
/// Threads: the caller's; directory changes reach it under the directory's
/// mutex.
#pragma once

#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;
class VVNode;
class VVString;

class VVContainer : public VVObjectBase {
public:
    /// Registers "Container" with the tags "node, container".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments [address callback, value callback] (two object elements);
    /// anything else leaves both empty, and the container then reports
    /// nothing.
    explicit VVContainer(const VVValue& arguments);
    /// Removes the alias, then unbinds.
    ~VVContainer() override;

    //==========================================================================
    // Setters (each notifies its attribute's observers).

    /// The first element as int32 (0 when empty). kVVErrNone.
    VVErr setPriority(const VVValue& value);
    VVErr setTags(const VVValue& value);
    VVErr setActive(const VVValue& value);
    /// Unbinds, then binds to the address of the first element (a symbol);
    /// the empty address leaves it unbound (kVVErrNone). kVVErrGeneric when
    /// no node is registered at the address.
    VVErr setAddress(const VVValue& value);
    /// An absolute address, the empty one, or a name relative to the
    /// container's parent: makes it stand for the container's address and
    /// tells the observers of each cached object's alias address.
    /// kVVErrGeneric when it is the alias already.
    VVErr setAlias(const VVValue& value);
    /// "content": the cached keys, one symbol each, ascending by text.
    VVErr getContent(VVValue& value);

    //==========================================================================
    // Cache.

    /// Caches every object below the address registered by the container's
    /// context and follows the directory. kVVErrGeneric when the address has
    /// no node (the cache stays empty).
    VVErr bind();
    /// Unregisters every observer, empties the cache and stops following.
    /// kVVErrNone.
    VVErr unbind();
    /// Caches the node's object (replacing an element of the same key).
    /// kVVErrGeneric for a node without a valid object.
    VVErr makeCacheElement(VVNode* node);
    /// kVVErrValueNotFound when the node's key is not cached.
    VVErr deleteCacheElement(VVNode* node);
    /// Notifies "content". kVVErrNone.
    VVErr updateContent();

    //==========================================================================
    // Messages.

    /// [relative address (symbol, an optional ":attribute", '*' wildcards),
    /// pointer to the VVValue to deliver]. kVVErrInvalidValue, touching
    /// nothing, when the address is not a symbol or the second element is
    /// not a non-null pointer; kVVErrValueNotFound when nothing cached
    /// matches; kVVErrGeneric, nothing set, for an attribute that is hidden
    /// or holds a pointer or an object (a hidden message is not sent
    /// either); else the answer of the delivery (see the class comment). A
    /// second Send arriving from inside a delivery is dropped (kVVErrNone);
    /// the next one goes through.
    VVErr Send(const VVValue& input, VVValue& output);
    /// Initialises the parameters and sub-containers below the address in
    /// priority, name, instance order. kVVErrNone.
    VVErr Init();
    /// Initialises the nodes below node (see Init). kVVErrNone.
    static VVErr initNode(VVNode* node);
    /// Removes the alias. kVVErrGeneric when there is none.
    VVErr AliasRemove();
    /// [new name]: renames the container's node through the local
    /// application; output [effective name.instance]. On success rebinds to
    /// the new address; a refused rename answers the application's error
    /// and rebinds to the old address. kVVErrGeneric for another input.
    VVErr Rename(const VVValue& input, VVValue& output);
    /// [text handler]: writes the model's HTML reference page into the
    /// handler's write buffer (replacing it). Every text that comes from the
    /// namespace (address, description, tags, keys) is escaped for HTML.
    /// kVVErrGeneric, the buffer untouched, without a handler or buffer.
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// Appends the page's style sheet.
    static void cssDefinition(VVString* text);
    /// Appends the start of a table with its heading row.
    static void dataHeading(VVString* text);

    //==========================================================================
    // For the callbacks.

    /// Reports a change of the cached object at key with data.
    /// kVVErrGeneric when the key is not cached, the object is not valid or
    /// the container has no callbacks.
    VVErr reportChange(VVSymbol key, const VVValue& data);
    /// The context the container caches (that of its node), or null.
    void* getContext() const noexcept { return mContext; }
    VVAddress getAddress() const noexcept { return mAddress; }
    /// The number of cached objects.
    std::size_t getCacheSize() const noexcept { return mCache.size(); }

private:
    /// One cached object: the object, the observer of its observed
    /// attribute (empty when none), and its node.
    struct CacheElement {
        VVObject object;
        VVObject observer;
        VVSymbol observed;
        VVNode* node = nullptr;
    };
    struct KeyHash {
        std::size_t operator()(const VVSymbol& key) const noexcept {
            return std::hash<const void*>{}(key.base());
        }
    };
    struct ByText {
        bool operator()(const VVSymbol& a, const VVSymbol& b) const noexcept {
            return std::string_view(a.c_str()) < std::string_view(b.c_str());
        }
    };

    /// Unregisters and detaches the element's observer.
    static void releaseObserver(CacheElement& element);
    /// Adds or removes key from the sorted content and notifies "content".
    void contentChanged();
    /// The cached keys in the order a wildcard Send visits them.
    std::vector<VVSymbol> keysByPriority() const;
    VVErr sendTo(const VVAddress& address, const VVValue& value, VVSymbol attribute);
    VVErr sendWildcard(const VVAddress& address, const VVValue& value, VVSymbol attribute);
    /// The alias notifications for every cached key.
    void notifyAlias(const VVAddress& alias, bool created);

    std::int32_t mPriority = 0;
    VVSymbol mDescription;
    VVSymbol mService;
    VVValue mTags;
    bool mInitialized = false;
    bool mActive = true;
    VVAddress mAddress;
    VVAddress mAlias;
    VVValue mMonitor;
    VVObject mAddressCallback;
    VVObject mValueCallback;
    std::unordered_map<VVSymbol, CacheElement, KeyHash> mCache;
    std::set<VVSymbol, ByText> mContent;
    VVObject mDirectoryObserver;
    void* mContext = nullptr;
    bool mIsSending = false;
    VVAttribute* mMonitorRecord = nullptr;
    VVAttribute* mContentRecord = nullptr;
};

/// True when the node's context, or that of its parent (other than the
/// root), is the context that arguments (a VVValue*) holds as its first
/// element.
bool VVContainerTestObjectAndContext(VVNode* node, void* arguments);
/// The directory observer's function; baton [pointer to the container,
/// context pointer]. kVVErrNone.
VVErr VVContainerDirectoryCallback(const VVValue& baton, const VVValue& data);
/// The function of the observers of the cached objects; baton [pointer to
/// the container, relative address].
VVErr VVContainerValueAttributeCallback(const VVValue& baton, const VVValue& data);
/// The order of wildcard sends over two [key, priority] values: non-zero
/// priorities first, the lower first; two zero priorities by the keys' text.
bool VVContainerCompareObjectPriority(VVValue& a, VVValue& b);
