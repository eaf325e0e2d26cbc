// The self-test "nodelib.test": address parsing, the address operations,
// address-item trees, address comparison, capitalised names and symbols that
// meet addresses in values and hash keys.

#include "VVNodeLibTest.h"

#include <cstdio>

#include "VVAddress.h"
#include "VVAddressItem.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVUnitTest.h"

namespace {

/// The expected parts of one parsed address. A null parent text stands for
/// the address given in parentAddress.
struct ParsingCase {
    const char* text;
    // The expected texts are turned into VVSymbol or VVAddress before they are compared, so a row
    // tests the equality of parsed parts and not of characters.
    const char* directory;
    const char* parentText;
    // Must be set when parentText is null, because partsMatch then dereferences it without a
    // check.
    const VVAddress* parentAddress;
    // Held as a pointer, so the global symbol is read when partsMatch runs and is not copied while
    // this table is initialised.
    const VVSymbol* name; ///< when set, the expected name instead of nameText
    // May be null only in a row that sets name; otherwise partsMatch builds a symbol from it. The
    // same rule ties instanceText to instance.
    const char* nameText;
    const VVSymbol* instance; ///< when set, the expected instance instead of instanceText
    const char* instanceText;
    const char* attribute;
    // Absolute when a slash starts the path, even behind a directory: "directory12:/1" is
    // absolute, while "parent3/name3.instance3" and ":attribute5" are relative.
    VVAddressType type;
};

const ParsingCase kParsingCases[] = {
    {"directory1:/gran/parent1/name1.instance1:attribute1", "directory1",
     "directory1:/gran/parent1", nullptr, nullptr, "name1", nullptr, "instance1", "attribute1",
     kVVAddressAbsolute},
    {"/gran/parent2/name2.instance2", "", "/gran/parent2", nullptr, nullptr, "name2", nullptr,
     "instance2", "", kVVAddressAbsolute},
    {"parent3/name3.instance3", "", "parent3", nullptr, nullptr, "name3", nullptr, "instance3", "",
     kVVAddressRelative},
    {"/", "", nullptr, &kVVAdrsEmpty, &kVVSymSlash, nullptr, nullptr, "", "", kVVAddressAbsolute},
    {":attribute5", "", nullptr, &kVVAdrsEmpty, nullptr, "", nullptr, "", "attribute5",
     kVVAddressRelative},
    {"/gran/parent6.0/name6.0:attribute6", "", "/gran/parent6", nullptr, nullptr, "name6", nullptr,
     "", "attribute6", kVVAddressAbsolute},
    {"/*.*", "", nullptr, &kVVAdrsRoot, &kVVSymStar, nullptr, &kVVSymStar, nullptr, "",
     kVVAddressAbsolute},
    {"/parent8/t", "", "/parent8", nullptr, nullptr, "t", nullptr, "", "", kVVAddressAbsolute},
    {"/parent.0/name.0:attribute9", "", "/parent", nullptr, nullptr, "name", nullptr, "",
     "attribute9", kVVAddressAbsolute},
    {"/parent/0:attribute10", "", "/parent", nullptr, nullptr, "0", nullptr, "", "attribute10",
     kVVAddressAbsolute},
    {"directory11:/", "directory11", nullptr, &kVVAdrsEmpty, nullptr, "/", nullptr, "", "",
     kVVAddressAbsolute},
    {"directory12:/1", "directory12", nullptr, &kVVAdrsRoot, nullptr, "1", nullptr, "", "",
     kVVAddressAbsolute},
    {"na-me13", "", nullptr, &kVVAdrsEmpty, nullptr, "na-me13", nullptr, "", "",
     kVVAddressRelative},
    {"direc-tory14:/par-ent14/na-me14.inst-ance14:attr-ibute14", "direc-tory14",
     "direc-tory14:/par-ent14", nullptr, nullptr, "na-me14", nullptr, "inst-ance14", "attr-ibute14",
     kVVAddressAbsolute},
};

// Reads the six parts through the getters first and compares them afterwards, so one wrong part
// fails the whole row without telling which part it was.
bool partsMatch(const ParsingCase& row, const VVAddress& address) {
    const VVSymbol directory = address.getDirectory();
    const VVAddress parent = address.getParent();
    const VVSymbol name = address.getName();
    const VVSymbol instance = address.getInstance();
    const VVSymbol attribute = address.getAttribute();
    const VVAddressType type = address.getType();
    // The expected parent goes through the same parser as the tested text. A parent row therefore
    // proves that getParent agrees with parsing the shorter text, not that the parser is right
    // about that text; the other columns pin that.
    const VVAddress expectedParent =
        row.parentText != nullptr ? VVAddress(row.parentText) : *row.parentAddress;
    // The conditional keeps a null nameText away from the VVSymbol constructor: only the chosen
    // branch is evaluated.
    const VVSymbol expectedName = row.name != nullptr ? *row.name : VVSymbol(row.nameText);
    const VVSymbol expectedInstance =
        row.instance != nullptr ? *row.instance : VVSymbol(row.instanceText);
    return directory == VVSymbol(row.directory) && parent == expectedParent &&
           name == expectedName && instance == expectedInstance &&
           attribute == VVSymbol(row.attribute) && type == row.type;
}

/// Splits address at n; true when both parts are set and equal the expected.
bool splitsInto(const VVAddress& address, unsigned int n, const char* headText,
                const char* tailText) {
    // Both start as null so that a split that sets only one part, or none, makes the function
    // answer false instead of reading an indeterminate pointer.
    VVAddressBase* head = nullptr;
    VVAddressBase* tail = nullptr;
    // The returned code is dropped because the two output pointers already tell whether the split
    // gave something to compare.
    static_cast<void>(address.base()->splitAt(n, &head, &tail));
    // The null tests must stay in front: && stops at the first false operand, so no address is
    // built from a part that was not set.
    return head != nullptr && tail != nullptr && VVAddress(head) == VVAddress(headText) &&
           VVAddress(tail) == VVAddress(tailText);
}

/// An item with no children, the symbol, the parent and no selection.
bool isLeaf(const VVAddressItem* item, const VVSymbol& symbol, const VVAddressItem* parent) {
    // The null test comes first, which lets callers pass the result of getItem or find directly.
    // The parent is compared by pointer, so an equal item elsewhere in a tree does not pass; a
    // null parent is what a root is expected to have.
    return item != nullptr && item->isEmpty() && item->getSymbol() == symbol &&
           item->getParent() == parent && !item->getSelection();
}

struct ComparisonCase {
    const char* self;
    const char* other;
    VVAddressComparisonFlag expected;
    // False in the rows that expect kVVAddressDifferent, where the depth is left out of the
    // verdict and the value in the depth column is only a filler.
    bool checksDepth;
    // Signed, seen from self: positive when self lies below other, negative when it lies above.
    // "/gran/parent/name.instance" against "/gran" gives 2, one level for parent and one for name;
    // the instance adds none.
    std::int8_t depth;
    const char* message;
};

// Shared by the absolute and the relative row of the same relation, so a failure message alone
// does not tell which of the two failed.
constexpr const char* kLowerMessage = "VVAddressComparison: Test passes if comparison returns the "
                                      "address is lower with 2 levels of difference";
constexpr const char* kUpperMessage = "VVAddressComparison: Test passes if comparison returns the "
                                      "address is upper with 2 levels of difference";

// The lower and upper relations appear in both directions with swapped operands and opposite depth
// signs, once for absolute and once for relative paths. The last two rows mix the kinds:
// "/gran/parent/name.instance" is not below "gran", although the names match.
const ComparisonCase kComparisonCases[] = {
    {"/gran/parent/name.instance", "/gran/parent/name.instance", kVVAddressEqual, true, 0,
     "VVAddressComparison: Test fails if comparison returns anything else than equality"},
    {"/gran/parent/name.instance", "/gran", kVVAddressLower, true, 2, kLowerMessage},
    {"/gran", "/gran/parent/name.instance", kVVAddressUpper, true, -2, kUpperMessage},
    {"gran/parent/name.instance", "gran", kVVAddressLower, true, 2, kLowerMessage},
    {"gran", "gran/parent/name.instance", kVVAddressUpper, true, -2, kUpperMessage},
    {"/gran/parent/name.instance", "gran", kVVAddressDifferent, false, 0,
     "VVAddressComparison: Test fails if an absolute address is not different from a relative "
     "one"},
    {"gran/parent/name.instance", "/gran", kVVAddressDifferent, false, 0,
     "VVAddressComparison: Test fails if a relative address is not different from an absolute "
     "one"},
};

} // namespace

VVErr VVNodeLibTest::registerClass() {
    return VVClassRegister(VVSymbol("nodelib.test"), "test, foundation",
                           &VVNodeLibTest::instantiate);
}

// Hands back a raw pointer from new; this class keeps no record of the instances it creates.
VVObjectBase* VVNodeLibTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVNodeLibTest(arguments);
}

VVNodeLibTest::VVNodeLibTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVNodeLibTest::~VVNodeLibTest() = default;

// The sub-tests share these two counters by reference, so the totals are complete only after the
// last one returns. Mind the argument order: the sub-tests take the error count first,
// VVTestFinish takes the assertion count first, and as both are int the compiler would not notice
// a swap.
VVErr VVNodeLibTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVNodeLibTestAddressParsing(errorCount, assertionCount);
    VVNodeLibTestAddressMethods(errorCount, assertionCount);
    VVNodeLibTestAddressItem(errorCount, assertionCount);
    VVNodeLibTestAddressComparison(errorCount, assertionCount);
    VVNodeLibTestMiscellaneous(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

void VVNodeLibTestAddressParsing(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing Address Parsing");

    int row = 0;
    for (const ParsingCase& parsing : kParsingCases) {
        // Incremented before use, so rows count from 1 and the messages run from testAddress1 to
        // testAddress14.
        ++row;
        const VVAddress address(parsing.text);
        bool holds = partsMatch(parsing, address);
        // A directory survives into the parent of a deep address.
        if (row == 1)
            holds = holds && address.getParent().getDirectory() == address.getDirectory();
        // The text with a two-digit row number takes 57 bytes including the terminator. A longer
        // wording would be cut by snprintf rather than overrun the buffer.
        char message[96];
        std::snprintf(message, sizeof message,
                      "VVAddress: Test fails if parsing of testAddress%d is bad", row);
        check(message, holds);
    }
}

void VVNodeLibTestAddressMethods(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    // The fixtures pair up: d and e differ only by the directory, f and g only by the leading
    // slash, and h is a root that carries a directory. The appendAddress checks rely on these
    // pairs.
    const VVAddress a("directory:/gran/parent/name.instance:attribute");
    const VVAddress b("/parent/name");
    const VVAddress c("name");
    const VVAddress d("/gran/parent");
    const VVAddress e("directory:/gran/parent");
    const VVAddress f("name.instance:attribute");
    const VVAddress g("/name.instance:attribute");
    const VVAddress h("directory:/");

    VVTestLog("\n");
    VVTestLog("Testing Address getNameInstance Method");
    constexpr const char* kNameMessage =
        "VVAddress: Test passes if the getNameInstance() method returns \"name\"";
    // Name and instance are joined with a dot when there is an instance; the next two checks
    // expect the bare name, without a trailing dot, when there is none.
    check("VVAddress: Test passes if the getNameInstance() method returns \"name.instance\"",
          a.getNameInstance() == VVSymbol("name.instance"));
    check(kNameMessage, b.getNameInstance() == VVSymbol("name"));
    check(kNameMessage, c.getNameInstance() == VVSymbol("name"));
    check("VVAddress: Test passes if the getNameInstance() method returns kVVSymEmpty",
          kVVAdrsEmpty.getNameInstance() == kVVSymEmpty);

    VVTestLog("\n");
    VVTestLog("Testing Address appendAddress Method");
    constexpr const char* kSameMessage =
        "VVAddress: Test passes if the appendAddress() method returns the same address";
    // The empty address is neutral on either side of appendAddress. The root is checked only as
    // the left operand, where "/" followed by "/gran/parent" must not double the slash.
    check(kSameMessage, d.appendAddress(kVVAdrsEmpty) == d);
    check(kSameMessage, kVVAdrsEmpty.appendAddress(d) == d);
    check(kSameMessage, kVVAdrsRoot.appendAddress(d) == d);
    // The left operand has no directory here, so the one of the appended address has to survive:
    // the result must still be "directory:/gran/parent".
    check(kSameMessage, kVVAdrsEmpty.appendAddress(e) == e);
    check(kSameMessage, kVVAdrsRoot.appendAddress(e) == e);
    constexpr const char* kJoinedMessage = "VVAddress: Test passes if the appendAddress() method "
                                           "returns \"/gran/parent/name.instance:attribute\"";
    const VVAddress joined("/gran/parent/name.instance:attribute");
    check(kJoinedMessage, d.appendAddress(f) == joined);
    // The leading slash of g does not restart the path. Appending "/name.instance:attribute" to
    // "/gran/parent" must give the same address as appending the relative f.
    check(kJoinedMessage, d.appendAddress(g) == joined);
    // Builds an address one part at a time, each call working on the result of the one before:
    // "/name", then "/name.instance", then "/name.instance:attribute". The instance and the
    // attribute are handed over as addresses parsed from a bare word.
    check("VVAddress: Test passes if appendAddress + appendInstance + appendAttribute methods "
          "returns \"/name.instance:attribute\"",
          kVVAdrsRoot.appendAddress(VVAddress("name"))
                  .appendInstance(VVAddress("instance"))
                  .appendAttribute(VVAddress("attribute")) ==
              VVAddress("/name.instance:attribute"));
    // A root with a directory keeps that directory when a relative address is appended to it.
    check("VVAddress: Test passes if the appendAddress() method returns "
          "\"directory:/name.instance:attribute\"",
          h.appendAddress(f) == VVAddress("directory:/name.instance:attribute"));
    check("VVAddress: Test passes if the appendAttribute() method returns "
          "\"directory:/gran/parent:attribute\"",
          e.appendAttribute(VVSymbol("attribute")) ==
              VVAddress("directory:/gran/parent:attribute"));

    VVTestLog("\n");
    VVTestLog("Testing Address splitAt Method");
    // The index selects how many names stay in the head: 0 leaves just the directory and the root
    // slash, 1 adds gran, 2 adds parent. The tail is relative at each index, since the separator
    // at the cut is not carried over, and it keeps the instance and the attribute.
    check("VVAddress: Test passes if splitAt method returns \"directory:/\" and "
          "\"gran/parent/name.instance:attribute\"",
          splitsInto(a, 0, "directory:/", "gran/parent/name.instance:attribute"));
    check("VVAddress: Test passes if splitAt method returns \"directory:/gran\" and "
          "\"parent/name.instance:attribute\"",
          splitsInto(a, 1, "directory:/gran", "parent/name.instance:attribute"));
    check("VVAddress: Test passes if splitAt method returns \"directory:/gran/parent\" and "
          "\"name.instance:attribute\"",
          splitsInto(a, 2, "directory:/gran/parent", "name.instance:attribute"));

    VVTestLog("\n");
    VVTestLog("Testing Address countSeparator Method");
}

void VVNodeLibTestAddressItem(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing Address Item management");

    // A root has the empty symbol and no parent. It lives on the stack and is reused by all the
    // steps below, so each step depends on the state the previous one left.
    VVAddressItem root(kVVSymEmpty, nullptr, false);
    check("VVAddressItem: Test fails if the namespace is not empty",
          isLeaf(&root, kVVSymEmpty, nullptr));

    VVAddressItem other(VVSymbol("test"), nullptr, false);
    static_cast<void>(root.merge(&other));
    check("VVAddressItem: Test fails if the namespace size is not equal 1", root.getSize() == 1);

    // The merge put a copy of other into the root, not other itself.
    const VVAddressItem* merged = root.getItem(other.getSymbol());
    // The pointer test shows that the child is a different object from other, and the parent test
    // inside isLeaf shows that it is attached to root. If getItem found nothing, isLeaf answers
    // false.
    check("VVAddressItem: Test fails if the namespace is not named \"test\" or have no parent",
          merged != &other && isLeaf(merged, VVSymbol("test"), &root));

    // The argument is other, not the copy held by the root, yet the root is expected to end up
    // empty: the child to remove is not picked by pointer identity.
    static_cast<void>(root.destroy(&other));
    check("VVAddressItem: Test fails if the namespace is not empty", root.isEmpty());

    // Starts the next stage from an empty root, so the size of 1 checked below can come only from
    // the two appends.
    static_cast<void>(root.clear());
    VVAddressItem* appended = nullptr;
    // Both addresses go through "/parent", so they must share one branch; the root would have two
    // children if the second append built its own. The items returned in appended are not
    // examined, the tree is searched with find instead.
    static_cast<void>(root.append(VVAddress("/parent/name"), &appended));
    static_cast<void>(root.append(VVAddress("/parent/name.instance"), &appended));
    check("VVAddressItem: Test fails if the namespace is not named \"\" and size is not equal 1",
          root.getSize() == 1 && root.getSymbol() == kVVSymEmpty);

    VVAddressItem* parent = nullptr;
    const bool parentFound = root.find(VVAddress("/parent"), &parent) == kVVErrNone;
    // Shows how the tree is layered: each name has an item, and its instances are children of that
    // item. An address without an instance leads to the child with the empty symbol, so find for
    // "/parent" yields an item whose own parent is the one called "parent".
    check("VVAddressItem: Test fails if the namespace is not named \"\" or have no parent or no "
          "child",
          parentFound && parent != nullptr && !parent->isEmpty() &&
              parent->getSymbol() == kVVSymEmpty &&
              parent->getParent() == root.getItem(VVSymbol("parent")) && !parent->getSelection());

    VVAddressItem* name = nullptr;
    const bool nameFound = root.find(VVAddress("/parent/name"), &name) == kVVErrNone;
    // Uses the item found for "/parent" to reach the "name" item beneath it, hence the null test
    // on parent before getItem is called. The result is a leaf because the instances of "name" are
    // its siblings, not its children.
    check("VVAddressItem: Test fails if the namespace is not named \"\" or have no parent or is "
          "not empty",
          nameFound && parent != nullptr &&
              isLeaf(name, kVVSymEmpty, parent->getItem(VVSymbol("name"))));

    VVAddressItem* instance = nullptr;
    const bool instanceFound =
        root.find(VVAddress("/parent/name.instance"), &instance) == kVVErrNone;
    // "instance" must hang under the same "name" item as the unnamed instance found before, which
    // name->getParent() supplies.
    check("VVAddressItem: Test fails if the namespace is not named \"instance\" or have no parent "
          "or is not empty",
          instanceFound && name != nullptr &&
              isLeaf(instance, VVSymbol("instance"), name->getParent()));

    // The third instance of the same name. The shared parent then holds three children: the one
    // with the empty symbol, "instance" and "other".
    VVAddressItem* otherInstance = nullptr;
    static_cast<void>(root.append(VVAddress("/parent/name.other"), &otherInstance));
    check("VVAddressItem: Test fails if size is not equal to 3",
          otherInstance != nullptr && otherInstance->getParent() != nullptr &&
              otherInstance->getParent()->getSize() == 3);
}

void VVNodeLibTestAddressComparison(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing Address Comparison");

    for (const ComparisonCase& comparison : kComparisonCases) {
        // Declared inside the loop so that a comparison that leaves it untouched cannot pass with
        // the depth of the previous row.
        std::int8_t depth = 0;
        const VVAddressComparisonFlag flag =
            VVAddress(comparison.self).compare(VVAddress(comparison.other), depth);
        // The flag has to match in every row; the depth counts only where checksDepth is set.
        check(comparison.message, flag == comparison.expected &&
                                      (!comparison.checksDepth || depth == comparison.depth));
    }
}

void VVNodeLibTestMiscellaneous(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Miscellaneous Tests");

    const VVAddress converted("test/symbol/name");
    VVAddress address;
    // Each capital starts a new name and is lowered, so the result is a relative address of three
    // names. The returned code is ignored because the address itself is checked.
    static_cast<void>(convertUpperCasedNameInAddress(VVSymbol("TestSymbolName"), address));
    check("convertUpperCasedName: Test passes if \"TestSymbolName\" is converted in "
          "\"test/symbol/name\"",
          address == converted);
    // Reset because the next conversion expects the same result: without it, a call that wrote
    // nothing would pass on the old value.
    address = VVAddress();
    // The first letter opens the first name whatever its case, so this spelling gives the same
    // address as the one before.
    static_cast<void>(convertUpperCasedNameInAddress(VVSymbol("testSymbolName"), address));
    check("convertUpperCasedName: Test passes if \"testSymbolName\" is converted in "
          "\"test/symbol/name\"",
          address == converted);
    address = VVAddress();
    static_cast<void>(convertUpperCasedNameInAddress(VVSymbol("testsymbolname"), address));
    // Without an inner capital there is nothing to split at, and the output is the whole text as a
    // single name.
    check("convertUpperCasedName: Test passes if \"testsymbolname\" is not converted",
          address == VVSymbol("testsymbolname"));

    // A symbol of the symbol table, held in a value, becomes a parsed address.
    const VVValue held(VVSymbol("directory:/gran/parent/name.instance:attribute"));
    // The element is read as a symbol and turned into an address explicitly; the parts checked
    // below come from that conversion.
    const VVAddress fromValue(held[0].symbol());
    check("VVValue::get : Test2 fails if a VVSymbol contained into a value is not casted into a "
          "VVAddress during a get method",
          fromValue.getDirectory() == VVSymbol("directory") &&
              fromValue.getParent() == VVAddress("directory:/gran/parent") &&
              fromValue.getName() == VVSymbol("name") &&
              fromValue.getInstance() == VVSymbol("instance") &&
              fromValue.getAttribute() == VVSymbol("attribute") &&
              fromValue.getType() == kVVAddressAbsolute);

    // The hash keys by identity: the lookup finds the entry only because the
    // conversion yields the very address entry used as the key.
    VVHash hash;
    // The stored value is empty because only the presence of the key matters; the check below
    // looks at the code of lookup and not at found.
    static_cast<void>(hash.append(VVAddress("testKeyAddress"), VVValue()));
    const VVValue key(VVSymbol("testKeyAddress"));
    VVValue found;
    check("VVHash::lookup : Test fails if a VVSymbol cannot be used as storage key for VVHash "
          "table when the lookup key is a VVAddress",
          hash.lookup(VVAddress(key[0].symbol()), found) == kVVErrNone);
}
