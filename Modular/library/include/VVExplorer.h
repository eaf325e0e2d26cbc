/// The registered class "Explorer": lists what lies at or below an address
/// of a namespace and keeps the list up to date.
///
/// Told an address, the explorer finds the node or nodes there in the
/// directory of the address's application, walks the tree below them
/// through its filters and lists one of four things ("output"): every
/// descendant, the names of the children, the instances of the node's
/// brothers (its siblings of the same name), or the attribute names of the
/// object at the address. The list is sorted ("sort": "alphabetic",
/// "priority" or "none") and sent with "notify" to the value callback. While
/// "update" is on, the explorer observes the directory and sends a new list
/// whenever a node below the address comes or goes, unless the list is the
/// same as the last one sent. The listed elements are recorded in the named
/// selection its "namespace" names, whose flags go to the selection callback.
///
/// Creation value, every element optional: [value callback (object), filter
/// bank (pointer to a VVHash of filter name -> [pointer to a filter
/// VVDictionaryBase]), selection callback (object)]. The explorer owns the
/// bank and every dictionary in it from then on, and deletes each once;
/// without a bank it makes an empty one.
///
/// Following the application: the explorer follows the application of its
/// address through the application manager: bound, it is bound to that
/// application's directory; released, it forgets the directory (and never
/// uses it again) until the application is instantiated again; a protocol
/// starting for it makes it explore.
///
/// Threads: messages and attributes come from the host's thread; directory
/// and application notifications may come from any thread. The explorer's
/// state is guarded by a lock of its own, and the selections by the
/// library's selection guard; neither is held while a callback, the
/// directory or the application manager is called. Results are sent
/// synchronously, from whichever thread caused them. Once the host has let
/// go of its last handle, the explorer makes no further callback: the
/// selection holds a small handler of its own, not the explorer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressItem;
class VVElement;
struct VVExplorerOutgoing;
class VVDictionaryBase;
class VVHash;
class VVList;
class VVNode;
class VVNodeDirectory;

/// Deletes a filter bank and each of its filter dictionaries once (a
/// dictionary held under two names included): what an explorer does with
/// the bank it owns, for a bank no explorer took. A null bank is ignored.
void VVExplorerDeleteFilterBank(VVHash* bank) noexcept;

class VVExplorer : public VVObjectBase {
public:
    /// Registers "Explorer" with the tag "explorer".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// See the class comment for the creation value. An element of another
    /// kind than the one listed is ignored (a missing bank gives an empty one).
    explicit VVExplorer(const VVValue& arguments);
    /// Stops observing the directory and the application manager, leaves its
    /// selection, deletes the filter bank with each of its dictionaries once,
    /// the filter list and the result table.
    ~VVExplorer() override;

    //==========================================================================
    // Attributes.

    /// "namespace": leaves the selection the old name gives, stores element 0
    /// when it is a symbol (else the empty symbol) and joins the new one
    /// ("none" and the empty symbol name no selection). kVVErrNone.
    VVErr setNamespace(const VVValue& value);
    /// "address": stops observing, forgets the directory, stores element 0 as
    /// an address (not a symbol, or no element: the empty address), then
    /// binds to the directory of its application or waits for it.
    /// kVVErrGeneric for a relative address (kept all the same); else
    /// kVVErrNone, also for an application not there yet.
    VVErr setAddress(const VVValue& value);
    /// "output": "descendants", "children", "brothers" or "attributes"; any
    /// other value: kVVErrGeneric, unchanged. Accepted: stored, the address
    /// is set again, kVVErrNone.
    VVErr setOutput(const VVValue& value);
    /// "update": element 0 read as a boolean (a number is true when not 0;
    /// no element or another kind: false). Unchanged: kVVErrNone; changed:
    /// the answer of setting the address again (which observes or stops).
    VVErr setUpdate(const VVValue& value);
    /// "sort": element 0 (the empty symbol when it is not a symbol) is stored;
    /// kVVErrNone when unchanged or one of "none", "alphabetic", "priority",
    /// else kVVErrGeneric (results then come out unsorted).
    VVErr setSort(const VVValue& value);
    /// "depth": element 0 read as uint8 (floats truncated, integers by their
    /// low byte; no element or another kind: 0, which means no limit).
    /// Unchanged: kVVErrNone; changed: the answer of setting the address
    /// again. Changes are observed down to the depth, at most 127 levels.
    VVErr setDepth(const VVValue& value);
    /// "filterList" getter: the names of the active filters, in order.
    VVErr getFilterList(VVValue& value);
    /// "filterList" setter: the filter list becomes the names of value that
    /// the bank holds, in order (a name given twice is listed twice); the
    /// explorer's part of its selection is cleared. kVVErrValueNotFound when
    /// a name was skipped, else kVVErrNone.
    VVErr setFilterList(const VVValue& value);

    //==========================================================================
    // Messages.

    /// Explores and sends the list (always, even when it equals the last).
    /// kVVErrGeneric, nothing sent, without a directory or when nothing is at
    /// the address (then the result and the last list are emptied).
    VVErr Explore();

    /// [element]: toggles the element of the last list (its subtree too);
    /// [element, flag]: sets it (a whole number other than 0 selects, 1.0 as
    /// well as 1); [n flags] (first a whole number): a mask over the last
    /// list, 1 selecting. Every explorer on the selection then reports.
    /// kVVErrGeneric without a selection, for an empty input, an element
    /// without item, a mask of another length or another first element.
    VVErr Select(const VVValue& input, VVValue& output);
    /// Selects every element of the last list; every explorer on the
    /// selection reports. kVVErrGeneric without a selection.
    VVErr SelectAll(const VVValue& input, VVValue& output);
    /// Deselects every element of the last list; as SelectAll.
    VVErr SelectNone(const VVValue& input, VVValue& output);
    /// Reports the selection flags of the last list to the selection
    /// callback: the answer of returnSelectionBack.
    VVErr SelectionRefresh();
    /// Clears the explorer's part of its selection: the whole selection for
    /// the address "/" or the empty address, else the subtree of the
    /// address's item. Nobody is told. kVVErrNone.
    VVErr SelectionClear();

    /// [name, key, value, key, value...]: creates the filter when the bank
    /// lacks it, stores each key's value (a key without value after it stores
    /// an empty value; a whole number given for "name", "instance" or "part"
    /// is stored as its decimal text), clears the explorer's part of the
    /// selection and activates the filter. kVVErrGeneric without a leading
    /// symbol (nothing changes) or for a bank entry without dictionary.
    VVErr FilterSet(const VVValue& input, VVValue& output);
    /// [name]: deletes the filter from the bank and the list, clears the
    /// explorer's part of the selection; kVVErrNone (also for an unknown
    /// name), kVVErrGeneric when name is not a symbol. Any other input:
    /// deletes every active filter from the bank, empties the list and
    /// answers kVVErrGeneric; the selection is not cleared.
    VVErr FilterRemove(const VVValue& input, VVValue& output);
    /// [name]: appends to output the name, then each key of the filter's
    /// dictionary ("schema" included) followed by its value's elements.
    /// kVVErrGeneric for another input, kVVErrValueNotFound for an unknown
    /// name (output unchanged).
    VVErr FilterInfo(const VVValue& input, VVValue& output);

    //==========================================================================
    // Steps, public for the explorer's callbacks.

    /// Builds the list from the result table and sends it to the value
    /// callback unless it equals the last one (an empty list is always sent),
    /// recording it in the selection first and reporting the selection after.
    /// kVVErrNone, also when nothing is sent.
    VVErr returnResultBack();
    /// Sends the selection flags of the last list to the selection callback.
    /// kVVErrGeneric without a selection; else the answer of the send.
    VVErr returnSelectionBack();
    /// Observes the directory at the address (when update is on).
    /// kVVErrGeneric for a relative address or without a directory.
    VVErr bindAddress();
    /// Stops observing the directory. kVVErrGeneric when not observing.
    VVErr unbindAddress();
    /// Follows the application of the address through the manager.
    /// kVVErrGeneric when already following.
    VVErr bindApplication();
    /// Stops following the application and forgets the directory. kVVErrNone.
    VVErr unbindApplication();

    /// The directory callback's work: node created (flag 1) or destroyed
    /// (flag 0) at or below the address.
    VVErr nodeChanged(VVNode* node, int flag);
    /// The application callback's work: released (0), instantiated (1),
    /// protocol started (2).
    VVErr applicationChanged(int flag);

private:
    VVErr rebind();
    VVErr exploreLocked(VVExplorerOutgoing& outgoing);
    VVErr returnResultBackLocked(VVExplorerOutgoing& outgoing);
    void buildResultList(VVValue& list) const;
    bool isBeyondDepth(const VVNode* node) const;
    bool updateInPlace(VVSymbol key, const VVValue& stored, bool isStored, int flag,
                       VVExplorerOutgoing& outgoing);
    bool hasSelection() const { return mHasSelection; }
    void recordResult(const VVValue& list);
    void fillSelectionReport(VVExplorerOutgoing& outgoing) const;
    void clearSelectionLocked();
    VVErr selectEvery(bool flag);
    VVAddressItem* itemOf(VVAddressItem* root, const VVElement& element, bool byName) const;
    VVSymbol applicationName() const;
    void releaseFilter(VVSymbol name);
    void deleteFilterBank() noexcept;
    static void send(const VVExplorerOutgoing& outgoing, VVErr* reportAnswer = nullptr);

    // Attributes and binding (the order of the class's data model).
    VVSymbol mNamespace;
    VVAddress mAddress;
    VVSymbol mOutput;
    bool mUpdate = true;
    VVSymbol mSort;
    std::uint8_t mDepth = 0;
    VVNodeDirectory* mDirectory = nullptr;
    VVObject mAddressObserver;
    VVNodeDirectory* mObservedDirectory = nullptr; ///< where mAddressObserver is registered
    VVAddress mObservedAddress;                    ///< the address it is registered for
    VVObject mApplicationObserver;
    VVSymbol mFollowedApplication; ///< the name the application observer is kept under
    VVObject mValueCallback;
    VVObject mSelectionCallback;
    VVObject mSelectionHandler;          ///< the "callback" the selection holds for this explorer
    VVAddressItem* mSelection = nullptr; ///< the root item the namespace names, or null
    bool mHasSelection = false;
    std::unique_ptr<VVHash> mFilterBank;
    std::unique_ptr<VVList> mFilterList;
    VVNode* mExploredNode = nullptr;
    std::unique_ptr<VVHash> mResults;
    /// The last list sent, shared with a send under way so that sending
    /// needs no copy; changed in place only when nobody else holds it.
    std::shared_ptr<VVValue> mLastResult;
    /// True while the last list is exactly the sorted key list of the result
    /// table ("descendants", "alphabetic", no selection), so that one change
    /// updates it in place instead of rebuilding and sorting everything.
    bool mLastResultMirrorsTable = false;
    /// Guards everything above that notifications read or change.
    mutable std::recursive_mutex mMutex;
};

/// The directory observer's function: baton [explorer pointer], data
/// [address, node pointer, flag (int8), observer]. kVVErrGeneric when the
/// change alters nothing listed; else the answer of returnResultBack.
VVErr VVExplorerDirectoryCallback(const VVValue& baton, const VVValue& data);
/// The application observer's function: baton [explorer pointer], data
/// [name, application, flag (int8), observer]. Always kVVErrNone.
VVErr VVExplorerApplicationManagerCallback(const VVValue& baton, const VVValue& data);
