// The directory searches (LookFor, IsThere, fillAddressItem), the search
// tests, the node ordering and the filter dictionaries.
#include "VVNodeLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVAddressItem.h"
#include "VVDictionary.h"
#include "VVDictionaryBase.h"
#include "VVHash.h"
#include "VVNodeTestSupport.h"

using namespace vvtest;

namespace {

/// An object with "priority", "tags" and "gain" attributes.
class Tagged : public VVObjectBase {
public:
    // Each attribute is bound to the address of its member, so the tests write the members
    // directly and the searches read the same storage through the attribute name.
    explicit Tagged(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(kVVSym_priority, kVVDataTypeInt32, &mPriority));
        checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeValue, &mTags));
        checkSetUp(registerAttribute(VVSymbol("gain"), kVVDataTypeFloat64, &mGain));
    }
    // Factory handed to VVClassRegister. It ignores the class name it is called with, since it
    // serves one class, and passes the new object out as a bare pointer.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Tagged(arguments); }

    VVInt32 mPriority = 0;
    VVValue mTags;
    double mGain = 0.0;
};

// The one name under which the class is registered, its objects are made, and both
// testNodeObjectType and the "object" filter recognise them.
const VVSymbol kTagged("nodelib.tagged");

// Makes a Tagged object by class name, the way a directory user would, then fills its members
// directly. With no arguments the object has priority 0, no tags and gain 0.0, which the ordering
// and filter tests treat as plain.
VVObject tagged(int priority = 0, VVValue tags = VVValue(), double gain = 0.0) {
    // A function-local static, so the class is registered on the first call and later calls skip
    // it. It has to come before the handle below, which finds the class by name.
    static const VVErr registered = VVClassRegister(kTagged, "test", &Tagged::instantiate);
    static_cast<void>(registered);
    VVObject object{kTagged};
    // The handle gives out only the base class, so the cast is needed to reach the members.
    auto* instance = dynamic_cast<Tagged*>(object.instance());
    instance->mPriority = priority;
    instance->mTags = tags;
    instance->mGain = gain;
    return object;
}

// Keeps the order of the list, so comparing the result with an expected vector checks the order of
// the nodes as well as which ones are there.
std::vector<std::string> addressesOf(const VVList& list) {
    std::vector<std::string> texts;
    for (const VVNode* node : nodesOf(list))
        texts.push_back(addressOf(node));
    return texts;
}

bool acceptAll(VVNode*, void*) {
    return true;
}
bool acceptNone(VVNode*, void*) {
    return false;
}
// The baton is the address of a VVSymbol that must outlive the search. Only the node's name is
// compared, not its parents, so one name can match at several depths.
bool acceptNamed(VVNode* node, void* name) {
    return node->getName() == *static_cast<const VVSymbol*>(name);
}

class VVNodeLibTest : public ::testing::Test {
protected:
    VVNodeDirectory directory{VVSymbol("app")};
    // The nodes a search starts from, held as bare pointers into the directory.
    VVList start;

    // Replaces the start nodes, so one test can search from several places in turn. The addresses
    // have to be created first, because each is looked up here and only the pointer found is
    // stored.
    void startAt(std::initializer_list<const char*> texts) {
        EXPECT_EQ(kVVErrNone, start.clear());
        for (const char* text : texts)
            EXPECT_EQ(kVVErrNone, start.append(VVValue(static_cast<void*>(find(directory, text)))));
    }
};

//==============================================================================
// LookFor and IsThere.

TEST_F(VVNodeLibTest, LookForHonoursTheDepthLimit) {
    // "/a" is never created on its own. It exists because nodes were created below it, and the
    // searches find it like the others.
    for (const char* text : {"/a/b/c", "/a/d", "/e"})
        create(directory, text);
    struct Case {
        unsigned char depthLimit;
        std::vector<std::string> found;
    };
    // Limit 1 stops at the children of "/", limit 2 adds "/a/b" and "/a/d", and 0 means no limit,
    // so "/a/b/c" is reached as well.
    const Case cases[] = {
        {1, {"/a", "/e"}},
        {2, {"/a", "/a/b", "/a/d", "/e"}},
        {0, {"/a", "/a/b", "/a/b/c", "/a/d", "/e"}},
    };
    for (const Case& c : cases) {
        // The cast makes the trace show a number, since a streamed unsigned char prints as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.depthLimit));
        startAt({"/"});
        VVList out;
        VVNode* first = nullptr;
        ASSERT_EQ(directory.LookFor(&start, &acceptAll, nullptr, out, &first, c.depthLimit,
                                    &compareNodePriorityThenNameThenInstance),
                  kVVErrNone);
        EXPECT_EQ(addressesOf(out), c.found); // depth first, siblings sorted
        // The first node is the same for each limit: "/a" sorts before "/e" among the accepted
        // children of the start node.
        EXPECT_EQ(first, find(directory, "/a"));
    }
}

TEST_F(VVNodeLibTest, LookForWithoutMatchesAndWithoutStart) {
    create(directory, "/a/b");
    startAt({"/"});
    VVList out;
    // Starts as a real node, so the null seen after the search must have been written by LookFor.
    VVNode* first = directory.getRoot();
    // Finding nothing is still a success: the list stays empty and the first node is null. Only a
    // search with nowhere to start, tried below with an empty list and with no list, is an error.
    EXPECT_EQ(directory.LookFor(&start, &acceptNone, nullptr, out, &first, 0, nullptr), kVVErrNone);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(first, nullptr);
    VVList empty;
    EXPECT_EQ(directory.LookFor(&empty, &acceptAll, nullptr, out, &first, 0, nullptr),
              kVVErrGeneric);
    EXPECT_EQ(directory.LookFor(nullptr, &acceptAll, nullptr, out, &first, 0, nullptr),
              kVVErrGeneric);
}

TEST_F(VVNodeLibTest, LookForFirstNamesTheFirstAcceptedChildElseTheFirstDeeper) {
    create(directory, "/a/x/target");
    create(directory, "/b/target");
    const VVSymbol target("target");
    startAt({"/"});
    VVList out;
    VVNode* first = nullptr;
    // The cast is there only because the baton is a plain void pointer; acceptNamed reads the
    // symbol and does not change it.
    EXPECT_EQ(kVVErrNone,
              directory.LookFor(&start, &acceptNamed, const_cast<VVSymbol*>(&target), out, &first,
                                0, &compareNodePriorityThenNameThenInstance));
    // Both matches lie below the children of "/". The one under "/a" comes first because that
    // whole subtree is walked before "/b", although "/b/target" is nearer the root.
    EXPECT_EQ(addressesOf(out), (std::vector<std::string>{"/a/x/target", "/b/target"}));
    EXPECT_EQ(first, find(directory, "/a/x/target")); // no child of "/" accepted
}

TEST_F(VVNodeLibTest, IsThereSearchesLevelByLevelBelowEachStartNode) {
    create(directory, "/a/x/hit");
    create(directory, "/b/hit");
    const VVSymbol hit("hit");
    // Starts as true, so the false expected from the first search has to come from IsThere.
    bool found = true;
    VVNode* node = nullptr;

    // Both start nodes carry the wanted name, yet the answer is no: a start node is not tested
    // itself, only what lies below it.
    startAt({"/a/x/hit", "/b/hit"}); // start nodes without children
    EXPECT_EQ(directory.IsThere(&start, &acceptNamed, const_cast<VVSymbol*>(&hit), &found, &node),
              kVVErrNone);
    EXPECT_FALSE(found);

    startAt({"/"});
    // Neither "/a" nor "/b" is a hit, so the search goes down through "/a" and "/a/x" and meets
    // "/a/x/hit" before it looks below "/b".
    EXPECT_EQ(directory.IsThere(&start, &acceptNamed, const_cast<VVSymbol*>(&hit), &found, &node),
              kVVErrNone);
    EXPECT_TRUE(found);
    // Below each start node its children are tested as a group before going
    // deeper, the first child's subtree before the next child's.
    EXPECT_EQ(node, find(directory, "/a/x/hit"));
    // Created after "/a/x" but still found first from "/a", because "x" and "hit" are tested
    // together as children before anything below "x".
    create(directory, "/a/hit");
    startAt({"/a"});
    EXPECT_EQ(directory.IsThere(&start, &acceptNamed, const_cast<VVSymbol*>(&hit), &found, &node),
              kVVErrNone);
    EXPECT_EQ(node, find(directory, "/a/hit"));
    VVList empty;
    EXPECT_EQ(directory.IsThere(&empty, &acceptAll, nullptr, &found, &node), kVVErrGeneric);
}

//==============================================================================
// Search tests.

VVErr answerOne(const VVValue&, const VVValue& data) {
    // The test hands the same value as data and reply.
    const_cast<VVValue&>(data) = VVInt32{1};
    return kVVErrNone;
}
// Differs from answerOne only in its reply. 2 is not zero and yet counts as a refusal, so the
// search test does not take just any non-zero reply as a yes.
VVErr answerTwo(const VVValue&, const VVValue& data) {
    const_cast<VVValue&>(data) = VVInt32{2};
    return kVVErrNone;
}

TEST_F(VVNodeLibTest, SearchTestsReadObjectClassContextAndCallback) {
    // Only the address of this variable matters, as a context that no other node has.
    int context = 0;
    const VVObject object = tagged();
    VVNode* withObject = create(directory, "/o", object, &context);
    VVNode* placeholder = create(directory, "/p");
    EXPECT_TRUE(testNodeObject(withObject, object.instance()));
    EXPECT_FALSE(testNodeObject(placeholder, object.instance()));
    // A null object matches a node that has none, so the same test also finds placeholders.
    EXPECT_TRUE(testNodeObject(placeholder, nullptr));

    EXPECT_TRUE(testNodeObjectType(withObject, kTagged.base()));
    // The class name is compared, so an object of class "nodelib.tagged" does not pass for another
    // class.
    EXPECT_FALSE(testNodeObjectType(withObject, VVSymbol("callback").base()));
    EXPECT_FALSE(testNodeObjectType(placeholder, kVVSymEmpty.base()));

    EXPECT_TRUE(testNodeContext(withObject, &context));
    EXPECT_FALSE(testNodeContext(placeholder, &context)); // inherited the directory
    EXPECT_FALSE(testNodeContext(directory.getRoot(), nullptr));

    // The callback is an object made by class name whose function is an attribute. The attribute
    // is set again below on the same object, and the answer changes with it.
    VVObject callback{VVSymbol("callback")};
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&answerOne))));
    EXPECT_TRUE(testNodeUsingCallback(withObject, callback.instance()));
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&answerTwo))));
    EXPECT_FALSE(testNodeUsingCallback(withObject, callback.instance()));
}

//==============================================================================
// Ordering.

std::vector<std::string> sortedNames(VVNodeDirectory& directory, const char* parent) {
    VVList children;
    // The two stars accept any name and any instance, so all the children are fetched.
    EXPECT_EQ(kVVErrNone, find(directory, parent)->getChildren(kVVSymStar, kVVSymStar, children));
    EXPECT_EQ(kVVErrNone, children.sort(&compareNodePriorityThenNameThenInstance));
    std::vector<std::string> texts;
    for (const VVNode* node : nodesOf(children)) {
        VVAddress relative;
        // Taken relative to the parent, so the text is just name and instance, such as "b.2", and
        // the expected lists stay short.
        EXPECT_EQ(kVVErrNone, node->getAddress(relative, VVAddress(parent)));
        texts.push_back(relative.c_str());
    }
    return texts;
}

TEST_F(VVNodeLibTest, OrderIsPriorityThenNameThenInstance) {
    create(directory, "/p/zero", tagged(0));
    create(directory, "/p/two", tagged(2));
    create(directory, "/p/one", tagged(1));
    create(directory, "/p/alsoZero", tagged(0));
    create(directory, "/p/negative", tagged(-3));
    create(directory, "/p/placeholder");
    // Non-zero priorities come first in rising order: -3, 1, 2. Priority 0 counts as having none,
    // so those two nodes fall in with the placeholder and the three are sorted by name.
    EXPECT_EQ(
        sortedNames(directory, "/p"),
        (std::vector<std::string>{"negative", "one", "two", "alsoZero", "placeholder", "zero"}));

    for (const char* text : {"/n/10", "/n/2", "/n/b", "/n/a", "/n/b.10", "/n/b.2", "/n/b.x"})
        create(directory, text);
    // Numbers come before words and compare by value, so 2 precedes 10. For one name, no instance
    // comes first, then numeric instances by value (2, 10), then word instances.
    EXPECT_EQ(sortedNames(directory, "/n"),
              (std::vector<std::string>{"2", "10", "a", "b", "b.2", "b.10", "b.x"}));
}

TEST_F(VVNodeLibTest, OrderIsAStrictWeakOrderOverEveryMixOfKinds) {
    // Mixes whole numbers, signs, leading zeros, exponents, hexadecimal, words and instances.
    // Names such as "nan" are the hard ones: a floating-point NaN compares false with everything,
    // so reading the name as one would make it equivalent to every number.
    const char* texts[] = {"/m/10",  "/m/2",     "/m/2.0",  "/m/a",    "/m/b",   "/m/a.1",
                           "/m/a.x", "/m/a.2",   "/m/-1",   "/m/1e3",  "/m/nan", "/m/inf",
                           "/m/7u",  "/m/b.2.5", "/m/0x10", "/m/a.10", "/m/02",  "/m/b.b"};
    for (const char* text : texts)
        create(directory, text);
    // One priority above zero and one below, so nodes ordered by priority are also compared with
    // nodes ordered by name.
    create(directory, "/m/prio", tagged(5));
    create(directory, "/m/prio2", tagged(-5));
    VVList children;
    EXPECT_EQ(kVVErrNone, find(directory, "/m")->getChildren(kVVSymStar, kVVSymStar, children));
    std::vector<VVValue> entries;
    for (VVNode* node : nodesOf(children))
        entries.emplace_back(static_cast<void*>(node));
    const auto less = [](VVValue& a, VVValue& b) {
        return compareNodePriorityThenNameThenInstance(a, b);
    };
    // Two nodes are equivalent when neither sorts before the other, which is how std::sort sees
    // ties.
    const auto equivalent = [&](VVValue& a, VVValue& b) { return !less(a, b) && !less(b, a); };
    // Walks every pair and every triple, so the work grows with the cube of the number of names;
    // keep the list above short.
    for (VVValue& a : entries) {
        EXPECT_FALSE(less(a, a));
        for (VVValue& b : entries) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (VVValue& c : entries) {
                // Transitivity: without it the result of a sort would depend on which pairs
                // happened to be compared.
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                // Ties must be transitive too. This is the law that breaks when some pairs are
                // compared as numbers and others as text.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
    // std::sort needs all the laws checked above; with an order that breaks them its behaviour is
    // undefined.
    std::sort(entries.begin(), entries.end(), less);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), less));
}

//==============================================================================
// Filters.

/// A bank of named filter dictionaries and the [bank, list] argument.
class FilterBank {
public:
    /// Adds a filter dictionary named name with the given keys.
    void add(const char* name, std::initializer_list<std::pair<const char*, VVValue>> keys) {
        VVDictionary dictionary{VVSymbol(name)};
        for (const auto& [key, value] : keys)
            EXPECT_EQ(kVVErrNone, dictionary.append(VVSymbol(key), value));
        EXPECT_EQ(kVVErrNone,
                  mBank.append(VVSymbol(name), VVValue(static_cast<void*>(dictionary.base()))));
        // The bank holds only a bare pointer, so the handle is kept here for as long as the bank
        // may be used. The pointer was taken before the move and must therefore refer to the
        // dictionary itself, not to the local handle.
        mDictionaries.push_back(std::move(dictionary));
    }
    /// The argument applying the named filters in order.
    void* use(const std::vector<const char*>& names) {
        // The list is reused, so each call replaces the filters of the one before, also for an
        // argument returned earlier.
        EXPECT_EQ(kVVErrNone, mList.clear());
        for (const char* name : names)
            EXPECT_EQ(kVVErrNone, mList.append(VVValue(VVSymbol(name))));
        // The argument holds the addresses of two members, so this object must stay where it is
        // while a search uses the pointer returned.
        mArgument = VVValue(static_cast<void*>(&mBank), static_cast<void*>(&mList));
        return &mArgument;
    }

private:
    VVHash mBank;
    VVList mList;
    VVValue mArgument;
    std::vector<VVDictionary> mDictionaries;
};

class VVNodeFilterTest : public VVNodeLibTest {
protected:
    FilterBank bank;

    // Builds five nodes that differ in one respect each filter can see. "/mix" and "/mix/pan" have
    // no object; "/gain" is tagged b, "/gainRamp" is tagged c, and "/mix/gain.2" is untagged with
    // gain 0.5. Filters given no mode restrict: they refuse whatever they do not match.
    void SetUp() override {
        create(directory, "/gain", tagged(0, VVValue(VVSymbol("b"))));
        create(directory, "/gainRamp", tagged(0, VVValue(VVSymbol("c"))));
        create(directory, "/mix/gain.2", tagged(0, VVValue(), 0.5));
        create(directory, "/mix/pan");
        bank.add("noObject", {{"mode", VVValue(kVVSym_exclude)}, {"object", VVValue(kVVSym_none)}});
        // One shared tag is enough: "/gain" has only b and passes, while "/gainRamp" with c is
        // refused.
        bank.add("tagsAB", {{"attribute", VVValue(kVVSym_tags)},
                            {"value", VVValue(VVSymbol("a"), VVSymbol("b"))}});
        bank.add("gainHalf", {{"attribute", VVValue(VVSymbol("gain"))}, {"value", VVValue(0.5)}});
        bank.add("nameAnchoredBoth", {{"name", VVValue(VVSymbol("^gain$"))}});
        bank.add("nameStartsGain", {{"name", VVValue(VVSymbol("^gain"))}});
        bank.add("instanceTwo", {{"instance", VVValue(VVSymbol("^2"))}});
        bank.add("parentMix", {{"parent", VVValue(VVSymbol("^mix"))}});
        bank.add("partRamp", {{"part", VVValue(VVSymbol("Ramp"))}});
        bank.add("includePan",
                 {{"mode", VVValue(kVVSym_include)}, {"name", VVValue(VVSymbol("pan"))}});
        // This mode accepts what does not match. After partRamp has refused "/gain", hamletPan
        // accepts it again because it is not named pan, and "/mix/pan" stays out.
        bank.add("hamletPan",
                 {{"mode", VVValue(VVSymbol("hamlet"))}, {"name", VVValue(VVSymbol("pan"))}});
        // The bracket is never closed, so this is not a valid regular expression.
        bank.add("broken", {{"name", VVValue(VVSymbol("[unclosed"))}});
        bank.add("objectTagged", {{"object", VVValue(kTagged)}});
    }

    /// The addresses LookFor accepts below the root with the named filters.
    std::vector<std::string> accepted(const std::vector<const char*>& names) {
        // The search begins at the root, which is itself not tested and so is missing from each
        // expected list.
        startAt({"/"});
        VVList out;
        VVNode* first = nullptr;
        EXPECT_EQ(kVVErrNone,
                  directory.LookFor(&start, &testNodeUsingFilter, bank.use(names), out, &first, 0,
                                    &compareNodePriorityThenNameThenInstance));
        return addressesOf(out);
    }
};

TEST_F(VVNodeFilterTest, FiltersCombineInListOrder) {
    struct Case {
        const char* name;
        std::vector<const char*> filters;
        std::vector<std::string> accepted;
    };
    const std::vector<std::string> all = {"/gain", "/gainRamp", "/mix", "/mix/gain.2", "/mix/pan"};
    // Each filter works on the verdict left by the one before it. With partRamp then includePan,
    // "/mix/pan" is refused and then brought back; in the reverse order it is included first and
    // partRamp refuses it last. A missing filter refuses too, and a later include can still bring
    // a node back.
    const Case cases[] = {
        {"no filter", {}, all},
        {"exclude objectless", {"noObject"}, {"/gain", "/gainRamp", "/mix/gain.2"}},
        {"tags a or b, or untagged", {"tagsAB"}, {"/gain", "/mix/gain.2"}},
        {"attribute value", {"gainHalf"}, {"/mix/gain.2"}},
        {"$ never matches", {"nameAnchoredBoth"}, {}},
        {"^ matches the start", {"nameStartsGain"}, {"/gain", "/gainRamp", "/mix/gain.2"}},
        {"instance", {"instanceTwo"}, {"/mix/gain.2"}},
        {"parent part", {"parentMix"}, {"/mix/gain.2", "/mix/pan"}},
        {"whole part", {"partRamp"}, {"/gainRamp"}},
        {"restrict then include", {"partRamp", "includePan"}, {"/gainRamp", "/mix/pan"}},
        {"include then restrict", {"includePan", "partRamp"}, {"/gainRamp"}},
        {"hamlet after restrict",
         {"partRamp", "hamletPan"},
         {"/gain", "/gainRamp", "/mix", "/mix/gain.2"}},
        {"class name", {"objectTagged"}, {"/gain", "/gainRamp", "/mix/gain.2"}},
        {"missing filter matches nothing", {"noSuchFilter"}, {}},
        {"missing filter then include", {"noSuchFilter", "includePan"}, {"/mix/pan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> found = accepted(c.filters);
        EXPECT_EQ(found, c.accepted);
        // Called directly, the test gives the same answers.
        void* argument = bank.use(c.filters);
        // Goes over all the nodes, not just those found, so refusals are compared as well.
        for (const std::string& text : all)
            EXPECT_EQ(testNodeUsingFilter(find(directory, text.c_str()), argument),
                      std::find(found.begin(), found.end(), text) != found.end())
                << text;
    }
}
TEST_F(VVNodeFilterTest, ExpressionThatDoesNotCompileIsLoggedOncePerSearchAndNeverMatches) {
    // With "/many" and the five nodes from SetUp the search tests 26 nodes, so a message logged
    // per node would show up as 26 lines instead of one.
    for (int i = 0; i < 20; ++i)
        create(directory, ("/many/n" + std::to_string(i)).c_str());
    // Has to exist before the search runs, since the message is written during it.
    VVLogCapture capture;
    EXPECT_TRUE(accepted({"broken"}).empty());
    std::size_t refusals = 0;
    for (const std::string& line : capture.writes())
        if (line.find("does not compile") != std::string::npos)
            ++refusals;
    EXPECT_EQ(refusals, 1u);
}

TEST_F(VVNodeFilterTest, NullOrMalformedArgumentsAcceptEveryNode) {
    VVNode* node = find(directory, "/gain");
    EXPECT_TRUE(testNodeUsingFilter(node, nullptr));
    VVValue onlyBank(static_cast<void*>(nullptr));
    EXPECT_TRUE(testNodeUsingFilter(node, &onlyBank));
    // Both elements are present but null, unlike the case above, where the second is absent.
    // Either way there is nothing to filter by, so the node is accepted.
    VVValue noList(static_cast<void*>(nullptr), static_cast<void*>(nullptr));
    EXPECT_TRUE(testNodeUsingFilter(node, &noList));
}

//==============================================================================
// fillAddressItem.

TEST_F(VVNodeLibTest, FillAddressItemMirrorsTheSubtreeAndSelectsNewItems) {
    // "b" is registered first but has the later priority, which tells registration order from
    // priority order at the end.
    create(directory, "/m/b", tagged(2));
    create(directory, "/m/a", tagged(1));
    create(directory, "/m/a/x.2");
    VVAddressItem root;
    VVAddressItem* kept = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("b"), &kept)); // already there, unselected
    ASSERT_EQ(directory.fillAddressItem(&root, VVAddress("/m")), kVVErrNone);

    VVAddressItem* item = nullptr;
    ASSERT_EQ(root.find(VVAddress("a"), &item), kVVErrNone);
    EXPECT_TRUE(item->getSelection());
    ASSERT_EQ(root.find(VVAddress("a/x.2"), &item), kVVErrNone);
    EXPECT_TRUE(item->getSelection());
    ASSERT_EQ(root.find(VVAddress("b"), &item), kVVErrNone);
    // The same pointer as before the fill: an item already in the tree is reused rather than
    // replaced, and its selection is left as it was.
    EXPECT_EQ(item, kept);
    EXPECT_FALSE(item->getSelection());
    EXPECT_EQ(directory.fillAddressItem(&root, VVAddress("/none")), kVVErrGeneric);

    // Into an empty tree the children come in priority order: "a" (1) before
    // "b" (2), though "b" was registered first.
    VVAddressItem fresh;
    ASSERT_EQ(directory.fillAddressItem(&fresh, VVAddress("/m")), kVVErrNone);
    std::vector<std::string> order;
    // Here end() is true while there is a current item, so it serves as the loop's condition. The
    // loop stays on the top level and does not visit "x.2".
    for (fresh.begin(); fresh.end(); fresh.next())
        order.push_back(fresh.current()->getSymbol().c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

} // namespace
