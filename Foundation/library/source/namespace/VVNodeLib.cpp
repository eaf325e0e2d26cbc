/*
 * Supplies the yes/no tests and the ordering used when collecting nodes of a tree. The tests take
 * a node and an untyped argument, so one search routine can run them interchangeably, and the
 * argument's real type depends on the test chosen. Ordering goes through a sort key that reads
 * priority, name and instance once and then compares without touching the attributes again.
 * Filtering has two stages: the constructor turns named dictionaries into ready-to-run records
 * with compiled expressions, then each call to accepts folds those records, in list order, into a
 * single answer for one node.
 */
#include "VVNodeLib.h"

#include <array>
#include <string>
#include <string_view>

#include "VVAddressBase.h"
#include "VVCallback.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVObjectBase.h"
#include "VVRegex.h"

void VVNodeLibInit() {
    VVAddressCompileExpressions();
}

//==============================================================================
// Search tests.

bool testNodeObject(VVNode* node, void* instance) {
    return node != nullptr && node->getObject().instance() == instance;
}

bool testNodeObjectType(VVNode* node, void* className) {
    // The class name is compared by address, so className must be the pointer that base() gives
    // for the wanted symbol; a separate string with the same letters does not match.
    if (node == nullptr || !node->getObject().valid())
        return false;
    return node->getObject().name().base() == className;
}

bool testNodeContext(VVNode* node, void* context) {
    // A null context is refused on the node's side first, so searching for null finds nothing
    // rather than all nodes without a context.
    return node != nullptr && node->getContext() != nullptr && node->getContext() == context;
}

bool testNodeUsingCallback(VVNode* node, void* callback) {
    if (node == nullptr || callback == nullptr)
        return false;
    // The value is both the data and the reply: the callback's function
    // writes its answer into the very value it was given.
    VVValue value(static_cast<void*>(node));
    (void)static_cast<VVCallback*>(callback)->notify(value, value); // the answer is read from value
    // Accepts exactly one element, of type Int32, equal to 1. A 1 of another numeric type, or a 1
    // followed by further elements, counts as no.
    return value.size() == 1 && value[0].type() == kVVDataTypeInt32 && value[0] == 1;
}

// Builds a whole filter, expressions included, for a single node. To test many nodes, construct
// one VVNodeFilter and pass it to VVNodeFilter::test instead, which compiles once.
bool testNodeUsingFilter(VVNode* node, void* filters) {
    VVNodeFilter filter(static_cast<const VVValue*>(filters));
    return filter.accepts(node);
}

//==============================================================================
// Ordering.

namespace {

/// The object's "priority" as an integer, fractions truncated; 0 when the
/// object is not valid, has no such attribute or holds no number there.
long long priorityOf(const VVNode* node) {
    const VVObject& object = node->getObject();
    if (!object.valid())
        return 0;
    VVValue priority;
    // The checks run left to right: priority[0] is read after the getter has succeeded and the
    // value is known not to be empty.
    if (object.instance()->getAttributeValue(kVVSym_priority, priority) != kVVErrNone ||
        priority.empty() || !priority[0].isNumerical())
        return 0;
    return priority[0].as<std::int64_t>();
}

/// The text read as a value: numbers become numbers, other words symbols.
VVValue parsed(const VVSymbol& text) {
    if (text.string().isEmpty())
        return VVValue();
    VVValue value(text.string());
    value.fromString();
    return value;
}

// The node is expected as a pointer in the entry's first element; the cast does not check what the
// pointer refers to.
const VVNode* nodeOf(const VVValue& entry) {
    return entry.empty() ? nullptr : static_cast<const VVNode*>(entry[0].pointer());
}

} // namespace

// Takes the priority and the parsed texts at construction, so later changes to the priority do not
// reach the key. The node itself is kept by pointer, as comparisons still read its name and
// instance, and must therefore outlive the key.
VVNodeSortKey::VVNodeSortKey(const VVNode& node)
    : mNode(const_cast<VVNode*>(&node)), mPriority(priorityOf(&node)), mName(parsed(node.getName())),
      mInstance(parsed(node.getInstance())) {}

bool VVNodeSortKey::operator<(const VVNodeSortKey& other) const {
    if (mPriority != other.mPriority) {
        // 0 comes after every other priority.
        if (mPriority == 0 || other.mPriority == 0)
            return other.mPriority == 0;
        // Lower numbers come first, negative ones included: priorities 5, 0, -1 and 2 sort as -1,
        // 2, 5, 0.
        return mPriority < other.mPriority;
    }
    // Value order: numbers by value, then texts byte-wise; a shorter value
    // that is a prefix comes first, so a missing instance precedes any other.
    if (mNode->getName() != other.mNode->getName()) {
        // Both directions are tried because different names can parse to equivalent values; in
        // that case neither return is taken and the instance decides.
        if (mName < other.mName)
            return true;
        if (other.mName < mName)
            return false;
    }
    // Equal instances must answer false, since a sort needs a strict order in which no key
    // precedes its equal.
    if (mNode->getInstance() == other.mNode->getInstance())
        return false;
    return mInstance < other.mInstance;
}

// Makes two fresh keys per comparison, reading attributes and parsing texts each time. When
// sorting many nodes, building one key per node beforehand avoids that repetition.
bool compareNodePriorityThenNameThenInstance(VVValue& a, VVValue& b) {
    const VVNode* first = nodeOf(a);
    const VVNode* second = nodeOf(b);
    // Entries without a node come last, equivalent among themselves.
    if (first == nullptr || second == nullptr)
        return first != nullptr && second == nullptr;
    return VVNodeSortKey(*first) < VVNodeSortKey(*second);
}

//==============================================================================
// Filters.

namespace {

enum class FilterMode { include, restrict, exclude, hamlet, other };

struct FilterModeRow {
    // Held by reference, so a row may refer only to symbols that outlive it.
    const VVSymbol& name;
    FilterMode mode;
};

const VVSymbol& hamletSymbol() {
    // Created on first use and kept until the program ends, which gives the rows of modeNamed a
    // lasting object to refer to.
    static const VVSymbol sHamlet("hamlet");
    return sHamlet;
}

/// How each mode folds a filter's match into the running result.
bool combine(FilterMode mode, bool result, bool match) {
    // For example, a running result of false with a match gives true under include and false under
    // restrict; a running result of true with a match gives false under exclude.
    switch (mode) {
    case FilterMode::include:
        return result || match;
    case FilterMode::restrict:
        return result && match;
    case FilterMode::exclude:
        return result && !match;
    case FilterMode::hamlet:
        // Widens the result by whatever the filter does not match: false with no match becomes
        // true, while false with a match stays false.
        return result || !match;
    case FilterMode::other:
        break;
    }
    return result;
}

FilterMode modeNamed(const VVSymbol& name) {
    const std::array<FilterModeRow, 4> rows{{{kVVSym_include, FilterMode::include},
                                             {kVVSym_restrict, FilterMode::restrict},
                                             {kVVSym_exclude, FilterMode::exclude},
                                             {hamletSymbol(), FilterMode::hamlet}}};
    for (const FilterModeRow& row : rows)
        if (row.name == name)
            return row.mode;
    // An unknown mode name yields a filter that leaves the running result as it was, unlike an
    // absent mode, which keeps the default of restrict.
    return FilterMode::other;
}

/// Which text of the node's relative address an expression searches.
enum class FilterText { part, parent, name, instance };
// Must equal the number of FilterText enumerators, whose values serve as indexes into
// Filter::patterns.
constexpr std::size_t kFilterTextCount = 4;

} // namespace

// One filter, prepared for repeated testing. The has flags separate a key that is absent, and so
// sets no condition, from one that is present but holds an empty symbol or value, which still has
// to be met.
struct VVNodeFilter::Filter {
    struct Pattern {
        bool isPresent = false;
        std::unique_ptr<VVRegex> expression; ///< null or not compiled: never passes
    };

    FilterMode mode = FilterMode::restrict;
    bool isMissing = false; ///< the bank has no dictionary of that name
    bool hasObject = false;
    VVSymbol object;
    bool hasAttribute = false;
    VVSymbol attribute;
    bool hasValue = false;
    VVValue value;
    std::array<Pattern, kFilterTextCount> patterns;
};

// Texts of one node, made on demand for a single accepts call. The address is built at most once,
// and only if a part or parent expression is reached. Returned views point into these strings or
// into the node's symbols, so they must not be used after either is gone.
struct VVNodeFilter::NodeTexts {
    explicit NodeTexts(const VVNode* textsOf) : node(textsOf) {}

    const VVNode* node;
    bool hasPath = false;
    std::string part;
    std::string parent;

    /// Builds the address relative to the root and its parent part.
    void buildPath() {
        // Set before the root's early return, so the root too counts as built; its parent text
        // stays empty.
        hasPath = true;
        if (node->getParent() == nullptr) {
            part.assign(1, '/'); // not = "/": GCC 12 warns falsely (-Wrestrict)
            return;
        }
        std::vector<const VVNode*> levels;
        // Climbs from the node upwards and leaves out the root, the level without a parent; the
        // next loop walks the list backwards to write the address from the top down.
        for (const VVNode* level = node; level->getParent() != nullptr; level = level->getParent())
            levels.push_back(level);
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            // At this moment part holds the levels above the node. With voice instance 1 holding
            // osc instance 0, parent becomes "voice.1" and part ends as "voice.1/osc".
            if (*level == node)
                parent = part;
            if (!part.empty())
                part += '/';
            part += (*level)->getName().view();
            const std::string_view instance = (*level)->getInstance().view();
            if (!instance.empty() && instance != "0") {
                part += '.';
                part += instance;
            }
        }
    }

    std::string_view text(FilterText which) {
        switch (which) {
        case FilterText::name:
            return node->getName().view();
        case FilterText::instance: {
            const std::string_view instance = node->getInstance().view();
            // Instance "0" reads as empty here, in step with the address, which leaves it out.
            return instance == "0" ? std::string_view() : instance;
        }
        case FilterText::part:
            if (!hasPath)
                buildPath();
            return part;
        case FilterText::parent:
            if (!hasPath)
                buildPath();
            return parent;
        }
        return {};
    }
};

namespace {

/// The symbol under key, the empty symbol when the value holds no symbol
/// first; false when the key is absent.
bool symbolUnder(const VVDictionaryBase& dictionary, const VVSymbol& key, VVSymbol& symbol) {
    VVValue value;
    if (dictionary.lookup(key, value) != kVVErrNone)
        return false;
    symbol = value.empty() ? VVSymbol() : value[0].symbol();
    return true;
}

/// True when some symbol of a is a symbol of b.
bool shareSymbol(const VVValue& a, const VVValue& b) {
    for (const VVElement& x : a)
        if (x.type() == kVVDataTypeSymbol)
            for (const VVElement& y : b)
                if (y.type() == kVVDataTypeSymbol && x.symbol() == y.symbol())
                    return true;
    return false;
}

} // namespace

// Expects two pointers, the bank of dictionaries and then the list of filter names. Without a list
// there are no filters and accepts says yes to everything; without a bank each listed name becomes
// a missing filter, which under the default restrict turns the result false.
VVNodeFilter::VVNodeFilter(const VVValue* filters) {
    if (filters == nullptr || filters->size() < 2)
        return;
    const auto* bank = static_cast<const VVHash*>((*filters)[0].pointer());
    const auto* list = static_cast<const VVList*>((*filters)[1].pointer());
    if (list == nullptr)
        return;
    VVValue names;
    // Fails only when memory runs out, leaving no names to filter by.
    (void)list->assignToValue(names);

    struct PatternKey {
        const VVSymbol& key;
        FilterText text;
    };
    const std::array<PatternKey, kFilterTextCount> patternKeys{
        {{kVVSym_part, FilterText::part},
         {kVVSym_parent, FilterText::parent},
         {kVVSym_name, FilterText::name},
         {kVVSym_instance, FilterText::instance}}};

    // Keeps one record per name, in list order, missing ones included, because the outcome of the
    // fold depends on that order.
    mFilters.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Filter& filter = mFilters[i];
        const VVSymbol name = names[i].symbol();
        VVValue entry;
        const VVDictionaryBase* dictionary = nullptr;
        if (bank != nullptr && bank->lookup(name, entry) == kVVErrNone && !entry.empty())
            dictionary = static_cast<const VVDictionaryBase*>(entry[0].pointer());
        if (dictionary == nullptr) {
            filter.isMissing = true;
            continue;
        }
        VVSymbol mode;
        if (symbolUnder(*dictionary, kVVSym_mode, mode))
            filter.mode = modeNamed(mode);
        filter.hasObject = symbolUnder(*dictionary, kVVSym_object, filter.object);
        filter.hasAttribute = symbolUnder(*dictionary, kVVSym_attribute, filter.attribute);
        filter.hasValue = dictionary->lookup(kVVSym_value, filter.value) == kVVErrNone;
        for (const PatternKey& patternKey : patternKeys) {
            VVSymbol expression;
            if (!symbolUnder(*dictionary, patternKey.key, expression))
                continue;
            Filter::Pattern& pattern = filter.patterns[static_cast<std::size_t>(patternKey.text)];
            // Marked before compiling, so an expression that fails to compile still counts as a
            // condition and makes the match fail instead of being ignored.
            pattern.isPresent = true;
            pattern.expression = std::make_unique<VVRegex>(expression.c_str(), 0);
            if (!pattern.expression->isCompiled())
                VVLogError("VVNodeFilter : the \"%s\" expression \"%s\" of the filter %s does not "
                           "compile; that part never matches\n",
                           patternKey.key.c_str(), expression.c_str(), name.c_str());
        }
    }
}

// Defined here because destroying mFilters needs the complete Filter type, which is declared in
// this source.
VVNodeFilter::~VVNodeFilter() = default;

bool VVNodeFilter::test(VVNode* node, void* argument) {
    // The argument is the filter object itself, not the bank and list value that
    // testNodeUsingFilter takes.
    return static_cast<VVNodeFilter*>(argument)->accepts(node);
}

// Within a filter all conditions must hold, and the first that fails skips the rest. Across
// filters there is no early exit, since a later include or hamlet can turn false back into true.
// The shared mScratch buffer is rewritten on the way, so one filter object must not run in two
// threads at once.
bool VVNodeFilter::accepts(const VVNode* node) {
    if (mFilters.empty())
        return true;
    if (node == nullptr)
        return false;
    const VVObject& object = node->getObject();
    const bool isValid = object.valid();
    NodeTexts texts(node);
    bool result = true;
    for (Filter& filter : mFilters) {
        bool match = !filter.isMissing;
        if (match && filter.hasObject)
            match = isValid ? object.name() == filter.object : filter.object == kVVSym_none;
        if (match && filter.hasAttribute) {
            VVValue value;
            match = isValid &&
                    object.instance()->getAttributeValue(filter.attribute, value) == kVVErrNone;
            if (match && filter.hasValue) {
                // Tags need just one symbol in common: a filter for "a b" matches an object tagged
                // "b c". If either side is empty the condition holds, so untagged objects pass.
                // Other attributes must equal the filter's value as a whole.
                if (filter.attribute == kVVSym_tags)
                    match =
                        filter.value.empty() || value.empty() || shareSymbol(filter.value, value);
                else
                    match = value == filter.value;
            }
        }
        for (std::size_t which = 0; match && which < kFilterTextCount; ++which) {
            Filter::Pattern& pattern = filter.patterns[which];
            if (!pattern.isPresent)
                continue;
            if (pattern.expression == nullptr || !pattern.expression->isCompiled()) {
                match = false;
                break;
            }
            const std::string_view text = texts.text(static_cast<FilterText>(which));
            // An empty view may carry a null data pointer, as the one returned for instance "0"
            // does, so it is not handed to assign.
            if (text.empty())
                mScratch.clear();
            else
                mScratch.assign(text.data(), static_cast<unsigned int>(text.size()));
            // The searched range ends with the text's NUL, as the address
            // texts are searched everywhere else.
            match = pattern.expression->parse(mScratch.cbegin(), mScratch.cend()) == kVVErrNone;
        }
        // Starting from true, a restrict that does not match gives false, and a following include
        // that matches brings it back to true.
        result = combine(filter.mode, result, match);
    }
    return result;
}
