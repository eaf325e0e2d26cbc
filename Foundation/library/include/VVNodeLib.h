/// The search tests and the sort order of the node directory's searches
/// (VVNodeDirectory::LookFor, IsThere, fillAddressItem), and the filter
/// dictionaries that explorers and the Pure Data binding build.
///
/// A filter search argument points to a VVValue of two pointer elements:
/// element 0 the filter bank, a VVHash from filter name (symbol) to a value
/// whose first element points to a VVDictionaryBase; element 1 the filter
/// list, a VVList of filter names (one symbol each), applied in order.
///
/// Keys of a filter dictionary, all optional ("schema" is not read; a value
/// that is not a symbol counts as the empty symbol):
/// - "mode": "include" (result OR match), "restrict" (result AND match, the
///   default), "exclude" (result AND NOT match), "hamlet" (result OR NOT
///   match); any other mode leaves the result unchanged. The result starts
///   true.
/// - "object": a class name, or "none" for a node without valid object.
/// - "attribute": an attribute the object answers; with "value": for "tags"
///   an empty value, empty tags or one common symbol pass; for any other
///   attribute its value must equal "value".
/// - "part", "parent", "name", "instance": ECMAScript expressions searched
///   in the node's address relative to the root (a/b.2/c), its parent part
///   (a/b.2), its name (c) and its instance (the empty text when none). The
///   searched range ends with the text's NUL, so "$" never matches.
/// A filter matches when every part present passes. A filter name missing
/// from the bank does not match; an expression that does not compile is
/// logged and its part never passes.
#pragma once

#include <memory>
#include <vector>

#include "VVBase.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVNode;
class VVRegex;

/// Compiles the address expressions (the vvRegexFor… globals of
/// VVAddressBase.h). Called once by the foundation start-up; later calls
/// change nothing.
void VVNodeLibInit();

//==============================================================================
// Search tests, of the form VVNodeTest: (node, argument) -> accepted.

/// True when the node's object wraps exactly instance (a VVObjectBase*).
bool testNodeObject(VVNode* node, void* instance);
/// className is the entry (VVSymbolBase*) of a class-name symbol: true when
/// the node's object is valid and its class name is that very entry.
bool testNodeObjectType(VVNode* node, void* className);
/// True when the node's context is not null and equals context.
bool testNodeContext(VVNode* node, void* context);
/// callback points to a VVCallback instance (not a handle): its notify is
/// called with a value holding the node pointer as input and output; true
/// when afterwards that value is exactly one int32 element equal to 1.
bool testNodeUsingCallback(VVNode* node, void* callback);
/// The filter test (see the file comment); filters points to the [bank,
/// list] value. Called directly it reads and compiles the filters on every
/// call; the directory's searches prepare them once (VVNodeFilter).
bool testNodeUsingFilter(VVNode* node, void* filters);

//==============================================================================
/// The sort order of namespace listings: by the object's "priority" (its
/// first element as an integer, 0 when absent; non-zero priorities ascending,
/// then 0), then by name, then by instance. Names and instances are read as
/// values (numbers as numbers, other text as symbols), so "2" comes before
/// "10" and "a" before "b"; numbers come before symbols and a missing
/// instance before any present one. A strict weak order over any nodes, so it
/// may be given to std::sort. a and b hold one VVNode* pointer element each.
bool compareNodePriorityThenNameThenInstance(VVValue& a, VVValue& b);

/// The keys of that order read from one node once, for callers that sort many
/// nodes and would otherwise read the priority and parse the name and
/// instance again at every comparison. The node must outlive the key.
class VVNodeSortKey {
public:
    /// Reads node's priority and parses its name and instance.
    explicit VVNodeSortKey(const VVNode& node);
    /// The node the keys were read from.
    VVNode& node() const { return *mNode; }
    /// The strict weak order of compareNodePriorityThenNameThenInstance.
    bool operator<(const VVNodeSortKey& other) const;

private:
    VVNode* mNode;
    long long mPriority;
    VVValue mName;
    VVValue mInstance;
};

//==============================================================================
/// The filters of one search, read from the bank and compiled once, so that
/// a search over many nodes compiles each expression once. Holds the result
/// of each expression's last search: one thread at a time.
class VVNodeFilter {
public:
    /// Reads the [bank, list] value filters points to (null: no filter).
    explicit VVNodeFilter(const VVValue* filters);
    VVNodeFilter(const VVNodeFilter&) = delete;
    VVNodeFilter& operator=(const VVNodeFilter&) = delete;
    ~VVNodeFilter();

    /// The filter test of testNodeUsingFilter with the prepared filters.
    bool accepts(const VVNode* node);
    /// A VVNodeTest over a prepared filter: argument points to a VVNodeFilter.
    static bool test(VVNode* node, void* argument);

private:
    struct Filter;
    /// The texts of a node's address that the expressions search, built
    /// only when an expression needs them.
    struct NodeTexts;

    std::vector<Filter> mFilters;
    VVString mScratch; ///< the text being searched, reused between nodes
};
