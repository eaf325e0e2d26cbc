// Distant namespaces built from crafted discovery answers (Loopback in script
// mode) and the reported changes applied to them.
#include <gtest/gtest.h>

#include <string>

#include "VVDistantTestSupport.h"
#include "VVLogCapture.h"
#include "VVModularTestSupport.h"

namespace {

// Stores crafted rows that a peer gives as its answers to discovery, builds the distant
// application's directory from them, and checks the nodes, requests and error codes that result.
// The rows must be in place before DirectoryBuild is sent, because the build asks for each address
// as it descends from "/". Reported changes take another path: update() sends them straight to the
// distant application, without a discovery. Where a test counts requests, it reads them from the
// recorded traffic, which clearTraffic() empties between two builds.
class VVDistantScriptTest : public VVDistantFixture {
protected:
    void SetUp() override {
        VVDistantFixture::SetUp();
        script();
    }
    /// One discovery row: address, type, children, attribute names.
    void discover(const char* address, const char* type, const VVValue& children,
                  const VVValue& attributes = VVValue()) {
        // The child count comes third so that a reader can tell where the children end and the
        // attributes start: "/synth" below gives /synth, Synth, 2, osc, blank, cutoff, q.
        VVValue row(VVSymbol(address), VVSymbol(type), static_cast<std::uint32_t>(children.size()));
        for (const VVElement& child : children)
            row.push_back(child);
        for (const VVElement& attribute : attributes)
            row.push_back(attribute);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with the row missing.
        ASSERT_EQ(send(unit, "ScriptDiscover", row), kVVErrNone);
    }
    VVErr update(const char* message, const char* address, VVValue reported) {
        VVValue out;
        // The reported value travels as a pointer to the by-value parameter, which is good only
        // until this call returns.
        return distant->sendMessage(VVSymbol(message),
                                    VVValue(VVSymbol(address), static_cast<void*>(&reported)), out);
    }
    /// The mirrored class of a mirror, else the empty symbol.
    static VVSymbol as(const VVObject& object) {
        // The cast gives null for a null instance as well as for an object of another class, so
        // both end as the empty symbol.
        const auto* mirror = dynamic_cast<const VVMirror*>(object.instance());
        return mirror != nullptr ? mirror->getName() : kVVSymEmpty;
    }
    VVValue attributesOf(const char* address) {
        VVValue names;
        // ASSERT needs a void function, so a failure is only recorded here and the names are
        // returned as they are.
        EXPECT_EQ(kVVErrNone, objectAt(distant, address).attributes(names));
        return names;
    }
};

} // namespace

TEST_F(VVDistantScriptTest, CraftedTreeGivesMirrorsPlaceholdersAndDescribedAttributes) {
    discover("/", "Application", VVValue(VVSymbol("synth")));
    discover("/synth", "Synth", VVValue(VVSymbol("osc"), VVSymbol("blank")),
             VVValue(VVSymbol("cutoff"), VVSymbol("q")));
    discover("/synth/osc", "none", VVValue(VVSymbol("freq")));
    discover("/synth/osc/freq", "Data", VVValue(), VVValue(VVSymbol("ignored")));
    discover("/synth/blank", "", VVValue());
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    // A row of type "none" keeps its node, without an object, so that the children below it can be
    // reached. "/synth/blank" has an empty type and gets no node, yet the build still succeeds.
    EXPECT_EQ(addresses(distant),
              (std::vector<std::string>{"/", "/synth", "/synth/osc", "/synth/osc/freq"}));
    EXPECT_EQ(attributesOf("/synth").size(), 2u);
    EXPECT_EQ(objectAt(distant, "/synth").instance()->findAttribute(VVSymbol("cutoff"), nullptr),
              kVVErrNone);
    EXPECT_EQ(objectAt(distant, "/synth").attributeType(VVSymbol("q")), VVSymbol("value"));
    EXPECT_FALSE(objectAt(distant, "/synth/osc").valid());
    const VVValue known = attributesOf("/synth/osc/freq");
    // The row told one name only. More than three show that the attributes come from the class as
    // it is known here.
    EXPECT_GT(known.size(), 3u);
    for (const VVElement& name : known)
        EXPECT_FALSE(name.symbol() == VVSymbol("ignored")) << "a known class is not told";
}

TEST_F(VVDistantScriptTest, FailedOrMalformedChildrenAreSkippedAndReported) {
    // Of the four entries only "good" can be built: 5 is not a symbol, "missing" has no row and
    // the last symbol is empty. The build goes on past each of them and answers an error at the
    // end.
    discover("/", "Application",
             VVValue(VVSymbol("good"), std::int32_t{5}, VVSymbol("missing"), kVVSymEmpty));
    discover("/good", "Data", VVValue());
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrGeneric);
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/", "/good"}));
    // A root the peer does not answer: its error, nothing built.
    ASSERT_EQ(send(unit, "ScriptClear"), kVVErrNone);
    // The failed root request gives its own error code, unlike a failed child, which gives
    // kVVErrGeneric. "/good" from the build before is gone too.
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrValueNotFound);
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/"}));
}

TEST_F(VVDistantScriptTest, DiscoveryStopsAtTheDepthBound) {
    // A peer that answers every level with one more level below it.
    discover("/", "Application", VVValue(VVSymbol("n")));
    std::string address;
    // Rows are stored for kVVDistantDepthLimit + 5 levels, so the build meets the bound before it
    // runs out of answers. The last row also names a child without a row, so the error code alone
    // would not prove the bound; the node count does.
    for (unsigned int level = 0; level <= kVVDistantDepthLimit + 4; ++level) {
        address += "/n";
        discover(address.c_str(), "none", VVValue(VVSymbol("n")));
    }
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrGeneric);
    EXPECT_LE(distant->getDirectory()->getNodeCount(), kVVDistantDepthLimit + 1);
}

TEST_F(VVDistantScriptTest, WithoutCapabilitiesAMirrorHasNoCallbacks) {
    // The flags are switched off before the build makes its mirrors. Discovery itself still works
    // without them.
    ASSERT_EQ(send(unit, "SetCapabilities", VVValue(false, false, false, false, false)),
              kVVErrNone);
    discover("/", "Application", VVValue(VVSymbol("gain")));
    discover("/gain", "Data", VVValue());
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    const VVObject mirror = objectAt(distant, "/gain");
    ASSERT_EQ(mirror.name(), kVVSym_Mirror);
    // Drops the requests of the build, so that the last check sees only what the mirror causes.
    clearTraffic();
    VVValue value;
    // Without a get callback the read falls back on the cache, which no report has filled yet. The
    // set and the message below have nowhere to go and still answer kVVErrNone.
    EXPECT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value), kVVErrGeneric);
    EXPECT_EQ(mirror.instance()->setAttributeValue(kVVSym_value, VVValue(1.0)), kVVErrNone);
    VVValue unused;
    EXPECT_EQ(mirror.send(kVVSym_Init, VVValue(), unused), kVVErrNone);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(VVDistantScriptTest, BuildAndObserveRefusals) {
    place("/kept");
    // A local application refuses the build before its directory is cleared, so "/kept" survives.
    EXPECT_EQ(send(local, "DirectoryBuild"), kVVErrGeneric);
    EXPECT_TRUE(hasNode(local, "/kept"));
    EXPECT_EQ(send(local, "DirectoryObserve", VVValue(true)), kVVErrGeneric);

    ASSERT_EQ(send(unit, "ScriptListen", VVValue(VVSymbol("/:life"), std::int32_t{0})), kVVErrNone);
    // One boolean or integer is accepted; a float or a second value is refused. The refused calls
    // leave no line in the traffic checked below.
    EXPECT_EQ(send(distant, "DirectoryObserve", VVValue(2.5)), kVVErrGeneric);
    EXPECT_EQ(send(distant, "DirectoryObserve", VVValue(true, true)), kVVErrGeneric);
    EXPECT_EQ(send(distant, "DirectoryObserve", VVValue(std::int32_t{1})), kVVErrNone);
    EXPECT_EQ(send(distant, "DirectoryObserve", VVValue(false)), kVVErrNone);
    EXPECT_EQ(traffic(),
              (std::vector<std::string>{"ListenRequest B /:life 1", "ListenRequest B /:life 0"}));

    // Without a protocol the directory is still cleared.
    ASSERT_EQ(update("UpdateDirectory", "/stale", VVValue(kVVSym_Data)), kVVErrNone);
    ASSERT_EQ(send(unit, "ApplicationUnregister", VVValue(VVSymbol("B"))), kVVErrNone);
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrGeneric);
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/"}));
}

TEST_F(VVDistantScriptTest, UpdateDirectoryCreatesDeletesAndLearns) {
    EXPECT_EQ(update("UpdateDirectory", "/gain", VVValue(kVVSym_Data)), kVVErrNone);
    EXPECT_EQ(as(objectAt(distant, "/gain")), kVVSym_Data);
    // The address is taken, so the report is refused even though it names another class.
    EXPECT_EQ(update("UpdateDirectory", "/gain", VVValue(VVSymbol("Other"))), kVVErrGeneric);
    EXPECT_EQ(as(objectAt(distant, "/gain")), kVVSym_Data) << "nothing replaced";
    EXPECT_EQ(update("UpdateDirectory", "/nowhere", VVValue(VVSymbol("delete"))), kVVErrGeneric);
    EXPECT_EQ(update("UpdateDirectory", "/gain", VVValue(VVSymbol("delete"))), kVVErrNone);
    EXPECT_FALSE(hasNode(distant, "/gain"));
    EXPECT_EQ(update("UpdateAttribute", "/gain:value", VVValue(0.5)), kVVErrGeneric)
        << "no node, not learning";

    // With learning on, a value reported for an unknown address makes the node first. The report
    // names no class, and the node becomes a mirror of Data.
    EXPECT_EQ(kVVErrNone, distant->setAttributeValue(VVSymbol("learn"), VVValue(true)));
    EXPECT_EQ(update("UpdateAttribute", "/learnt:value", VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(as(objectAt(distant, "/learnt")), kVVSym_Data);
}

namespace {

/// The discovery requests among the traffic lines.
std::vector<std::string> discoveries(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const std::string& line : lines)
        if (line.rfind("DiscoverRequest ", 0) == 0)
            found.push_back(line);
    return found;
}

} // namespace

TEST_F(VVDistantScriptTest, AChildNamedMoreThanOnceIsBuiltOnce) {
    // Every level names its child four times over (and once as ".0").
    const VVSymbol a("a"), b("b"), c("c");
    // "a.0" and "a" stand for the same node. If each repeat were followed, the levels would cost 1
    // + 4 + 16 + 64 = 85 requests instead of 4.
    discover("/", "Application", VVValue(a, a, VVSymbol("a.0"), a));
    discover("/a", "none", VVValue(b, b, b, b));
    discover("/a/b", "Data", VVValue(c, c, c, c));
    discover("/a/b/c", "Data", VVValue());
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/", "/a", "/a/b", "/a/b/c"}));
    EXPECT_EQ(discoveries(traffic()),
              (std::vector<std::string>{"DiscoverRequest B /", "DiscoverRequest B /a",
                                        "DiscoverRequest B /a/b", "DiscoverRequest B /a/b/c"}));
    // A child that names no level below its parent is refused, not asked.
    ASSERT_EQ(send(unit, "ScriptClear"), kVVErrNone);
    // Only "a" is a plain name. The others would lead upwards, skip a level, match several nodes
    // or name an attribute, and "../a" in the next row would lead back to its own parent.
    discover("/", "Application",
             VVValue(VVSymbol(".."), VVSymbol("x/y"), VVSymbol("*"), VVSymbol("a:b"), a));
    discover("/a", "Data", VVValue(VVSymbol(".."), VVSymbol("../a")));
    clearTraffic();
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrGeneric);
    EXPECT_EQ(discoveries(traffic()),
              (std::vector<std::string>{"DiscoverRequest B /", "DiscoverRequest B /a"}));
    EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/", "/a"}));
}

TEST_F(VVDistantScriptTest, ABuildSendsNoMoreRequestsThanItsLimit) {
    VVValue out;
    EXPECT_EQ(distant->getAttributeValue(VVSymbol("buildRequestLimit"), out), kVVErrNone);
    EXPECT_EQ(describe(out), "i" + std::to_string(kVVDistantBuildRequestLimit));
    struct Setting {
        VVValue value;
        VVErr answer;
        const char* kept;
    };
    // The rows run in order on one application, so a refused value shows the limit kept from
    // before. 12.5 is cut to 12 and 1e12 is held at the largest 32-bit integer. The last row
    // leaves 20, which the first build below relies on. The first four rows spell out the default,
    // so they must change along with kVVDistantBuildRequestLimit.
    const Setting settings[] = {
        {VVValue(std::int32_t{0}), kVVErrInvalidValue, "i100000"},
        {VVValue(-3.0), kVVErrInvalidValue, "i100000"},
        {VVValue(VVSymbol("many")), kVVErrInvalidValue, "i100000"},
        {VVValue(), kVVErrInvalidValue, "i100000"},
        {VVValue(12.5), kVVErrNone, "i12"},
        {VVValue(1e12), kVVErrNone, "i2147483647"},
        {VVValue(std::int32_t{20}), kVVErrNone, "i20"},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(describe(s.value));
        EXPECT_EQ(distant->setAttributeValue(VVSymbol("buildRequestLimit"), s.value), s.answer);
        EXPECT_EQ(distant->getAttributeValue(VVSymbol("buildRequestLimit"), out), kVVErrNone);
        EXPECT_EQ(describe(out), s.kept);
    }
    // A tree of 1 + 10 + 100 nodes, built with at most 20 requests.
    VVValue tens;
    for (int i = 0; i < 10; ++i)
        tens.push_back(VVSymbol(("n" + std::to_string(i)).c_str()));
    discover("/", "Application", tens);
    for (int i = 0; i < 10; ++i) {
        const std::string parent = "/n" + std::to_string(i);
        discover(parent.c_str(), "Data", tens);
        for (int j = 0; j < 10; ++j)
            discover((parent + "/n" + std::to_string(j)).c_str(), "Data", VVValue());
    }
    VVLogCapture log;
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrGeneric);
    // Each request that is answered makes one node, so 20 requests leave 20 nodes.
    EXPECT_EQ(discoveries(traffic()).size(), 20u);
    EXPECT_EQ(distant->getDirectory()->getNodeCount(), 20u) << "the root and 19 nodes kept";
    EXPECT_NE(log.text().find("buildRequestLimit"), std::string::npos) << log.text();
    // With room enough the whole tree is built.
    clearTraffic();
    // 111 is exactly 1 + 10 + 100: a build that uses up its limit without needing more succeeds.
    ASSERT_EQ(distant->setAttributeValue(VVSymbol("buildRequestLimit"), VVValue(std::int32_t{111})),
              kVVErrNone);
    EXPECT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    EXPECT_EQ(discoveries(traffic()).size(), 111u);
    EXPECT_EQ(distant->getDirectory()->getNodeCount(), 111u);
}
