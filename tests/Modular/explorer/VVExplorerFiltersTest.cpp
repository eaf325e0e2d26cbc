/*
 * Drives an explorer's named filters from outside, through the messages FilterSet, FilterInfo and
 * FilterRemove and the attribute filterList. The tests build an explorer with make, change its
 * filters with send, then read the result back in two ways: info asks what one filter holds, and
 * explored shows which nodes pass the active ones. Both FilterSet and an assignment to filterList
 * decide which filters are active, while FilterInfo also answers for filters that are not listed.
 * The lists an explorer sends arrive in the fixture's recorder values, which has to be cleared
 * before a test can tell a new list from an older one.
 */
#include "VVExplorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "VVDictionaryBase.h"
#include "VVExplorerTestSupport.h"
#include "VVHash.h"

namespace {

using Pairs = std::set<std::pair<std::string, std::string>>;

// The recorder is a member of the fixture while the explorers are locals of the tests, so it
// outlives each explorer that reports to it.
class VVExplorerFiltersTest : public VVExplorerTest {
protected:
    /// A new explorer at address reporting to values, with bank as its
    /// creation bank when given.
    VVObject make(const char* address, VVHash* bank = nullptr) {
        // The arguments go by position: value callback, filter bank, then the place where the
        // selection tests pass their flags callback. A missing bank is passed as a null pointer,
        // not left out, so that the third argument keeps its place.
        VVObject made(VVSymbol("Explorer"),
                      VVValue(values.object(), static_cast<void*>(bank), VVObject()));
        (void)made.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol(address)));
        return made;
    }
    static VVErr send(const VVObject& explorer, const char* message, const VVValue& input,
                      VVValue* output = nullptr) {
        // The message needs somewhere to write its answer even when the caller wants only the
        // error code.
        VVValue ignored;
        return explorer.send(VVSymbol(message), input, output != nullptr ? *output : ignored);
    }
    static Texts filterList(const VVObject& explorer) {
        VVValue names;
        EXPECT_EQ(explorer.instance()->getAttributeValue(VVSymbol("filterList"), names),
                  kVVErrNone);
        return textsOf(names);
    }
    /// The key and value pairs of FilterInfo: each key with its value's
    /// first element (symbols by their text, "#" for a number), "-" for an
    /// empty value. FilterInfo writes the keys and values flat, so a key
    /// name starts a pair.
    static Pairs info(const VVObject& explorer, const char* name) {
        // A symbol value spelled like one of these names would be taken for the next key, so
        // filters checked through info must avoid such values. "Data", "exclude" and "priority"
        // are fine.
        static const std::set<std::string> kKeys = {
            "schema", "mode", "object", "attribute", "value", "part", "parent", "name", "instance"};
        VVValue output;
        EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol(name)), &output), kVVErrNone);
        Pairs pairs;
        EXPECT_FALSE(output.empty());
        // The pairs begin at the second element; the first is skipped whatever it holds.
        for (std::size_t i = 1; i < output.size(); ++i) {
            const std::string key = output[i].symbol().c_str();
            std::string value = "-";
            // A number after a key has to be its value, since keys are symbols; the type is tested
            // first so that symbol() is asked of symbols only. With schema, filter, object as the
            // last three elements, schema takes "filter", and object, having nothing after it,
            // keeps "-".
            const bool hasValue =
                i + 1 < output.size() && (output[i + 1].type() != kVVDataTypeSymbol ||
                                          kKeys.count(output[i + 1].symbol().c_str()) == 0);
            if (hasValue) {
                // Steps over the value, so that the next turn of the loop starts at a key.
                ++i;
                value = output[i].type() == kVVDataTypeSymbol ? output[i].symbol().c_str() : "#";
            }
            // Collecting into a set makes the comparison independent of the order in which the
            // dictionary lists its keys.
            pairs.insert({key, value});
        }
        return pairs;
    }
    Texts explored(const VVObject& explorer) {
        // Without this an Explore that sends nothing would return the list of an earlier one.
        // "nothing" also keeps that case apart from an empty list, which gives no texts at all.
        values.received.clear();
        EXPECT_EQ(explorer.send(VVSymbol("Explore")), kVVErrNone);
        return values.received.empty() ? Texts{"nothing"} : textsOf(values.received.back());
    }
    /// A filter dictionary holding object = className.
    static VVDictionaryBase* objectFilter(const char* className) {
        // Allocated bare because it goes into a bank as a plain pointer; the explorer that
        // receives the bank deletes it.
        auto* dictionary = new VVDictionaryBase;
        (void)dictionary->setSchema(kVVSym_filter);
        (void)dictionary->append(kVVSym_object, VVValue(VVSymbol(className)));
        return dictionary;
    }

    VVRecorder values;
};

// The second FilterSet names the same filter with another key: object stays beside the new mode,
// and the name is not added to filterList a second time.
TEST_F(VVExplorerFiltersTest, FilterSetMergesKeysAndListsOnce) {
    const VVObject explorer = make("/m");
    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("f"), kVVSym_object, VVSymbol("Data"))),
              kVVErrNone);
    EXPECT_EQ(info(explorer, "f"), (Pairs{{"schema", "filter"}, {"object", "Data"}}));
    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("f"), kVVSym_mode, kVVSym_exclude)),
              kVVErrNone);
    EXPECT_EQ(info(explorer, "f"),
              (Pairs{{"schema", "filter"}, {"object", "Data"}, {"mode", "exclude"}}));
    EXPECT_EQ(filterList(explorer), Texts{"f"});
}

// Each case uses a filter name of its own, so no case sees keys left by another, and the names add
// up to the list checked at the end.
TEST_F(VVExplorerFiltersTest, FilterSetStoresNumbersAsTextWhereMatchedAsText) {
    const VVObject explorer = make("/m");
    struct Case {
        const char* name;
        VVValue input;
        Pairs expected;
    };
    // Pd sends every number as a float64: a whole 2.0 is the instance 2.
    const Case cases[] = {
        {"int32 instance",
         VVValue(VVSymbol("i"), kVVSym_instance, 2),
         {{"schema", "filter"}, {"instance", "2"}}},
        {"float64 instance",
         VVValue(VVSymbol("j"), kVVSym_instance, 2.0),
         {{"schema", "filter"}, {"instance", "2"}}},
        {"fraction kept a number",
         VVValue(VVSymbol("k"), kVVSym_name, 2.5),
         {{"schema", "filter"}, {"name", "#"}}},
        {"other keys keep numbers",
         VVValue(VVSymbol("l"), kVVSym_value, 2),
         {{"schema", "filter"}, {"value", "#"}}},
        {"a symbol unchanged",
         VVValue(VVSymbol("p"), kVVSym_attribute, kVVSym_priority),
         {{"schema", "filter"}, {"attribute", "priority"}}},
        // A key without value stores an empty value, nothing read past the end.
        {"a key without value",
         VVValue(VVSymbol("q"), kVVSym_object),
         {{"schema", "filter"}, {"object", "-"}}},
        {"no key at all", VVValue(VVSymbol("r")), {{"schema", "filter"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(send(explorer, "FilterSet", c.input), kVVErrNone);
        // The first input element is the filter's name, so this asks for the filter that was just
        // set.
        EXPECT_EQ(info(explorer, c.input[0].symbol().c_str()), c.expected);
    }
    // The name must be a symbol: a number or an empty input is refused, and the list below shows
    // that neither left a filter behind.
    EXPECT_EQ(send(explorer, "FilterSet", VVValue(3)), kVVErrGeneric);
    EXPECT_EQ(send(explorer, "FilterSet", VVValue()), kVVErrGeneric);
    EXPECT_EQ(filterList(explorer), (Texts{"i", "j", "k", "l", "p", "q", "r"}));
}

// Three nodes with objects of different classes make it visible which of them a filter on object
// lets through.
TEST_F(VVExplorerFiltersTest, FiltersDecideWhatIsListed) {
    registerAt("/m/h");
    registerAt("/m/p", VVProbe::make("p"));
    registerAt("/m/d", VVObject(kVVSym_Data, VVValue(kVVSym_parameter)));
    const VVObject explorer = make("/m");
    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("all"))), kVVErrNone);
    EXPECT_EQ(explored(explorer), (Texts{"d", "h", "p"})); // an empty filter matches all

    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("data"), kVVSym_object, kVVSym_Data)),
              kVVErrNone);
    // Both filters are active now. The empty "all" matches h and p, yet they are gone: matching
    // one filter does not help a node that "data" rejects.
    EXPECT_EQ(explored(explorer), Texts{"d"});

    // A filter changed takes effect at the next notification.
    values.received.clear();
    registerAt("/m/h2"); // rejected: nothing sent
    EXPECT_TRUE(values.received.empty());
    removeAt("/m/h2"); // asks again; the list is unchanged and not empty
    EXPECT_TRUE(values.received.empty());

    // Only mode is given. The object key from before stays, so the filter now rejects the Data
    // node and passes the other two.
    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("data"), kVVSym_mode, kVVSym_exclude)),
              kVVErrNone);
    EXPECT_EQ(explored(explorer), (Texts{"h", "p"}));
}

// Separates the two places a filter can be in: the bank, which holds a, b and c, and filterList,
// which names only a and b after the assignment below.
TEST_F(VVExplorerFiltersTest, FilterRemoveTakesOneOrEveryActiveFilter) {
    const VVObject explorer = make("/m");
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol(name))), kVVErrNone);
    ASSERT_EQ(explorer.instance()->setAttributeValue(VVSymbol("filterList"),
                                                     VVValue(VVSymbol("a"), VVSymbol("b"))),
              kVVErrNone);
    // Removing an unknown name is no error, a number instead of a name is; neither changes the
    // list.
    EXPECT_EQ(send(explorer, "FilterRemove", VVValue(VVSymbol("g"))), kVVErrNone);
    EXPECT_EQ(send(explorer, "FilterRemove", VVValue(4)), kVVErrGeneric);
    EXPECT_EQ(filterList(explorer), (Texts{"a", "b"}));

    // Without a name the active filters a and b are removed, although the answer is still an
    // error. Callers must not read that error as "nothing happened". The unlisted c survives, as
    // its FilterInfo shows further down.
    EXPECT_EQ(send(explorer, "FilterRemove", VVValue()), kVVErrGeneric);
    EXPECT_TRUE(filterList(explorer).empty());
    VVValue output;
    EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol("a")), &output), kVVErrValueNotFound);
    EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol("b")), &output), kVVErrValueNotFound);
    // Both lookups failed, and neither wrote anything to the output.
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(info(explorer, "c"), (Pairs{{"schema", "filter"}}));

    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("c"))), kVVErrNone);
    // Removal by name takes the filter itself away, not just its entry in the list: FilterInfo
    // cannot find it afterwards.
    EXPECT_EQ(send(explorer, "FilterRemove", VVValue(VVSymbol("c"))), kVVErrNone);
    EXPECT_TRUE(filterList(explorer).empty());
    EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol("c")), &output), kVVErrValueNotFound);
    // Two names are a malformed input, answered with the general error although c is unknown as
    // well.
    EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol("c"), VVSymbol("d")), &output),
              kVVErrGeneric);
}

// An assignment with an unknown name answers an error, and x does not get into the list. Unlike
// FilterSet, an assignment may name a filter twice, and the list keeps both.
TEST_F(VVExplorerFiltersTest, FilterListKeepsTheKnownNames) {
    const VVObject explorer = make("/m");
    ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("a"))), kVVErrNone);
    EXPECT_EQ(explorer.instance()->setAttributeValue(VVSymbol("filterList"),
                                                     VVValue(VVSymbol("a"), VVSymbol("x"))),
              kVVErrValueNotFound);
    EXPECT_EQ(filterList(explorer), Texts{"a"});
    EXPECT_EQ(explorer.instance()->setAttributeValue(VVSymbol("filterList"),
                                                     VVValue(VVSymbol("a"), VVSymbol("a"))),
              kVVErrNone);
    EXPECT_EQ(filterList(explorer), (Texts{"a", "a"}));
}

// The explorer owns the bank it is given and every dictionary in it: each
// is deleted once (the sanitizer build finds a leak or a second delete), a
// name listed twice included, and an entry without dictionary is skipped.
TEST_F(VVExplorerFiltersTest, OwnsTheBankItIsGiven) {
    registerAt("/m/h");
    registerAt("/m/p", VVProbe::make("p"));
    {
        // Never deleted in this test: ownership passes to the explorer when make hands the bank
        // over.
        auto* bank = new VVHash;
        // Entered under two names below, so deleting the dictionary once per entry would delete it
        // twice.
        VVDictionaryBase* shared = objectFilter("Holder");
        ASSERT_EQ(bank->append(VVSymbol("holders"), VVValue(static_cast<void*>(shared))),
                  kVVErrNone);
        ASSERT_EQ(bank->append(VVSymbol("alias"), VVValue(static_cast<void*>(shared))), kVVErrNone);
        ASSERT_EQ(
            bank->append(VVSymbol("probes"), VVValue(static_cast<void*>(objectFilter("Probe")))),
            kVVErrNone);
        // This entry and the next hold no dictionary: one has a null pointer, the other a number.
        // Messages that name them must answer an error instead of using the content.
        ASSERT_EQ(bank->append(VVSymbol("broken"), VVValue(static_cast<void*>(nullptr))),
                  kVVErrNone);
        ASSERT_EQ(bank->append(VVSymbol("number"), VVValue(7)), kVVErrNone);
        const VVObject explorer = make("/m", bank);
        // Only "holders" is active, so "probes" and the two entries without dictionary have no say
        // in the list that follows.
        ASSERT_EQ(explorer.instance()->setAttributeValue(
                      VVSymbol("filterList"), VVValue(VVSymbol("holders"), VVSymbol("holders"))),
                  kVVErrNone);
        EXPECT_EQ(explored(explorer), Texts{"h"});
        // An unknown name would make FilterSet create a filter; a name whose entry has no
        // dictionary is refused, and filterList stays as it was.
        EXPECT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("broken"), kVVSym_object)),
                  kVVErrGeneric);
        EXPECT_EQ(send(explorer, "FilterInfo", VVValue(VVSymbol("number"))), kVVErrGeneric);
        EXPECT_EQ(filterList(explorer), (Texts{"holders", "holders"}));
        // Removing "holders" keeps the dictionary that "alias" still holds.
        EXPECT_EQ(send(explorer, "FilterRemove", VVValue()), kVVErrGeneric);
        EXPECT_EQ(info(explorer, "alias"), (Pairs{{"schema", "filter"}, {"object", "Holder"}}));
    }
    {
        // The same ownership without a bank given: the filter comes into being through FilterSet
        // and has to go with the explorer at the end of this scope.
        const VVObject explorer = make("/m");
        ASSERT_EQ(send(explorer, "FilterSet", VVValue(VVSymbol("a"), kVVSym_object, VVSymbol("x"))),
                  kVVErrNone);
    }
}

} // namespace
