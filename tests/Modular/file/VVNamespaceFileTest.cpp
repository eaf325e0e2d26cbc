// Namespace files of local, mirror and proxy applications written through the
// XML handler and read back, checked through the directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "VVContainer.h"
#include "VVDistantTestSupport.h"
#include "VVXmlTestFile.h"

namespace {

// Ties the inherited applications to one XML file that write, read, readText and fileText share.
// Because readText replaces the whole document, a test that wants to look at what write left there
// must do so before its next readText. Tests on a proxy call makeProxy first and releaseProxy
// last.
class VVNamespaceFileTest : public VVDistantFixture {
protected:
    VVErr write(VVObjectBase* application) {
        return file.call(kVVSym_Write, VVObject(application));
    }
    VVErr read(VVObjectBase* application) { return file.call(kVVSym_Read, VVObject(application)); }
    /// Writes a document holding body and reads it into application.
    VVErr readText(VVObjectBase* application, const std::string& body) {
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the whole document is on disk before read opens it. Opening it also truncates the file,
        // so no text of an earlier, longer document can remain behind the new one.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                            << body << "</zelmio>\n";
        return read(application);
    }
    bool wellFormed() const {
        // The command runs through the shell and its exit status is the answer: zero only when
        // xmllint parses the file. Where xmllint is not installed the shell itself returns a
        // nonzero status, so the check fails rather than passing unseen.
        const std::string command = "xmllint --noout '" + path.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    std::string fileText() const { return file.text(); }
    VVSymbol symbolOf(VVObjectBase* object, const char* attribute) {
        VVValue value;
        EXPECT_EQ(kVVErrNone, object->getAttributeValue(VVSymbol(attribute), value));
        // A value of no element or of several gives a marker symbol instead of reading element 0,
        // so the comparison in the calling test fails with a text that tells why.
        return value.size() == 1 ? value[0].symbol() : VVSymbol("<not one symbol>");
    }
    /// A second distant application served by Loopback2 without discovery:
    /// a proxy application.
    VVApplication* makeProxy() {
        // The order matters: the protocol exists and has its capabilities before the application
        // "P" is registered with it, and ProtocolRun comes last. Only then is the type checked,
        // since the tests depend on a proxy and not a mirror. The same out serves several calls,
        // so each pointer is taken from it before the next call.
        VVValue out;
        EXPECT_EQ(send(manager, "ProtocolInstantiate", VVValue(VVSymbol("Loopback2")), out),
                  kVVErrNone);
        second = dynamic_cast<VVProtocol*>(out[0].object());
        EXPECT_EQ(kVVErrNone,
                  send(second, "SetCapabilities", VVValue(true, true, true, false, false)));
        EXPECT_EQ(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("P")), out),
                  kVVErrNone);
        auto* proxy = dynamic_cast<VVApplication*>(out[0].object());
        EXPECT_EQ(send(second, "ApplicationRegister", VVValue(VVSymbol("P"))), kVVErrNone);
        EXPECT_EQ(kVVErrNone, send(manager, "ProtocolRun", VVValue(), out));
        EXPECT_EQ(proxy->getType(), kVVSym_proxy);
        return proxy;
    }
    void releaseProxy() {
        VVValue out;
        // Releases by the name "P" that makeProxy gave. The pointer returned by makeProxy must not
        // be used after this, so the tests call it as their last step.
        EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("P")), out));
    }
    VVXmlTestFile file{"zelmio-namespace"};
    const std::filesystem::path& path = file.path;
    // Null until makeProxy sets it. It is a plain pointer that keeps no reference; a test can read
    // the protocol's "traffic" through it to see what was really sent.
    VVProtocol* second = nullptr;
};

} // namespace

TEST_F(VVNamespaceFileTest, LocalRoundTripRestoresTheHeaderAndLeavesTheDirectory) {
    place("/model/gain");
    place("/model/freq");
    EXPECT_EQ(kVVErrNone,
              local->setAttributeValue(VVSymbol("author"), VVValue(VVSymbol("Ann Smith"))));
    EXPECT_EQ(kVVErrNone, local->setAttributeValue(VVSymbol("version"), VVValue(VVSymbol("v0.6"))));
    // Taken before the file is written, so the last check compares the tree after reading with the
    // tree as first built: reading a local application must neither drop, add nor rename a node.
    const auto before = addresses(local);
    ASSERT_EQ(write(local), kVVErrNone);
    EXPECT_TRUE(wellFormed());
    const std::string text = fileText();
    // Matching the whole tag as one string also fixes the order of the header's attributes: name,
    // author, version, type.
    EXPECT_NE(text.find("<application name=\"A\" author=\"Ann Smith\" version=\"v0.6\" "
                        "type=\"local\">"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("cachedAttributes"), std::string::npos);
    // Each element carries only its own part of the address: /model/gain is written as "gain"
    // inside "model", not as a full path.
    EXPECT_NE(text.find("<node address=\"model\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<node address=\"gain\" object=\"Data\""), std::string::npos) << text;
    // Internals never reach a file.
    for (const char* internal : {" function=", " baton=", " value="})
        EXPECT_EQ(text.find(internal), std::string::npos) << internal;

    // The header is changed between writing and reading, so the values found afterwards can only
    // have come from the file.
    EXPECT_EQ(kVVErrNone,
              local->setAttributeValue(VVSymbol("author"), VVValue(VVSymbol("nobody"))));
    EXPECT_EQ(kVVErrNone, local->setAttributeValue(VVSymbol("version"), VVValue(VVSymbol("v9"))));
    ASSERT_EQ(read(local), kVVErrNone);
    EXPECT_EQ(symbolOf(local, "author"), VVSymbol("Ann Smith"));
    EXPECT_EQ(symbolOf(local, "version"), VVSymbol("v0.6"));
    EXPECT_EQ(local->getType(), kVVSym_local);
    EXPECT_EQ(addresses(local), before);
}

TEST_F(VVNamespaceFileTest, HeaderTakesOnlySymbolVersionsAndAuthorsWithSpaces) {
    struct Case {
        const char* attributes;
        const char* version;
        const char* author;
    };
    // "0.6" reads as a number, not a symbol, so the version stays at "v1", while "v0.6" is taken.
    // An author with spaces stays one symbol instead of becoming a list of three. Attributes that
    // are absent leave both values as they were.
    const Case cases[] = {
        {"version=\"0.6\" author=\"Jo\"", "v1", "Jo"},
        {"version=\"v0.6\" author=\"Jo Ann Lee\"", "v0.6", "Jo Ann Lee"},
        {"", "v1", "nobody"},
    };
    for (const Case& c : cases) {
        // Both values are set anew for each case. Without this the last case, which has no
        // attributes, would still find "v0.6" and "Jo Ann Lee" from the case before it.
        EXPECT_EQ(kVVErrNone,
                  distant->setAttributeValue(VVSymbol("version"), VVValue(VVSymbol("v1"))));
        EXPECT_EQ(kVVErrNone,
                  distant->setAttributeValue(VVSymbol("author"), VVValue(VVSymbol("nobody"))));
        ASSERT_EQ(
            readText(distant, std::string("<application name=\"B\" ") + c.attributes + "/>\n"),
            kVVErrNone);
        EXPECT_EQ(symbolOf(distant, "version"), VVSymbol(c.version)) << c.attributes;
        EXPECT_EQ(symbolOf(distant, "author"), VVSymbol(c.author)) << c.attributes;
    }
    // A file never turns a distant application into the local one.
    ASSERT_EQ(readText(distant, "<application name=\"B\" type=\"local\"/>\n"), kVVErrNone);
    EXPECT_EQ(distant->getType(), kVVSym_mirror);
}

TEST_F(VVNamespaceFileTest, ConversionTablesKeepTheFrameworkSideOfAnEarlierTable) {
    // The first table fills both directions, Gain to gain and gain to Gain. The second has an
    // entry with App alone: it empties the lookup by App name but keeps the lookup by VV name, so
    // "gain" still converts while "Gain" is no longer found.
    ASSERT_EQ(readText(distant, "<application name=\"B\">\n"
                                "<conversionTable><entry App=\"Gain\" VV=\"gain\"/>"
                                "</conversionTable>\n"
                                "<conversionTable><entry App=\"Level\"/></conversionTable>\n"
                                "</application>\n"),
              kVVErrNone);
    VVValue converted;
    EXPECT_EQ(distant->sendMessage(kVVSym_ConvertToAppName, VVValue(VVSymbol("gain")), converted),
              kVVErrNone);
    EXPECT_EQ(converted, VVValue(VVSymbol("Gain")));
    converted.clear();
    EXPECT_EQ(distant->sendMessage(kVVSym_ConvertToVVName, VVValue(VVSymbol("Gain")), converted),
              kVVErrValueNotFound)
        << "the second table emptied the application side";
    // Cleared so that the answer checked next cannot be one left over from an earlier conversion.
    converted.clear();
    EXPECT_EQ(distant->sendMessage(kVVSym_ConvertToAppName, VVValue(kVVSymEmpty), converted),
              kVVErrNone);
    EXPECT_EQ(converted, VVValue(VVSymbol("Level"))) << "an entry without VV goes under \"\"";
}

TEST_F(VVNamespaceFileTest, MirrorFileCarriesOnlyTheCachedAttributesAndReadsBack) {
    loop();
    place("/model/gain");
    place("/model/freq");
    ASSERT_EQ(distant->setAttributeValue(VVSymbol("cachedAttributes"),
                                         VVValue(kVVSym_priority, VVSymbol("description"))),
              kVVErrNone);
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    ASSERT_EQ(write(distant), kVVErrNone);
    EXPECT_TRUE(wellFormed());
    const std::string text = fileText();
    // Either order of the two names is accepted, so the test does not depend on how the cached
    // attributes are kept.
    EXPECT_TRUE(text.find("cachedAttributes=\"priority description\"") != std::string::npos ||
                text.find("cachedAttributes=\"description priority\"") != std::string::npos)
        << text;
    // The match runs up to the closing "/>", so any further attribute written after priority would
    // make it fail.
    EXPECT_NE(text.find("<node address=\"gain\" object=\"Data\" priority=\"0\"/>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("rangeBounds"), std::string::npos) << "not cached, not written";
    EXPECT_EQ(text.find("<!--"), std::string::npos) << "no description comment for a mirror";

    // The directory is emptied first, so the nodes compared below must have been made by reading
    // the file and not by the earlier DirectoryBuild.
    ASSERT_EQ(send(distant, "DirectoryClear"), kVVErrNone);
    ASSERT_EQ(read(distant), kVVErrNone);
    EXPECT_EQ(addresses(distant), addresses(local));
    // The object made for a mirror is a VVMirror that still answers to the name Data, the class
    // named in the file; the cast checks the one and getName the other.
    auto* mirror = dynamic_cast<VVMirror*>(objectAt(distant, "/model/freq").instance());
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->getName(), kVVSym_Data);
    VVValue priority;
    EXPECT_EQ(mirror->getAttributeValue(kVVSym_priority, priority), kVVErrNone);
    EXPECT_EQ(priority, VVValue(std::int32_t{0})) << "answered from the cache";
}

TEST_F(VVNamespaceFileTest, ProxyFileMakesDataContainersAndNestedNodes) {
    VVApplication* proxy = makeProxy();
    // Two ways of naming a node are mixed here: the element's own name, as in model and gain, and
    // a node element with an address. Both add a level below the element around them, so "inner"
    // inside "bare" inside model becomes /model/bare/inner.
    ASSERT_EQ(readText(proxy, "<application name=\"P\" type=\"proxy\">\n"
                              "<model object=\"Container\">\n"
                              "  <gain object=\"Data\" service=\"parameter\" type=\"decimal\" "
                              "rangeBounds=\"0. 2.\"/>\n"
                              "  <node address=\"bare\" object=\"Data\" priority=\"4\">\n"
                              "    <node address=\"inner\" object=\"Data\" service=\"return\"/>\n"
                              "  </node>\n"
                              "</model>\n"
                              "</application>\n"),
              kVVErrNone);
    // The list is in alphabetical order, not that of the document: bare comes before gain although
    // gain was read first. The node /model/bare is there even though it gets no object, because
    // its child needs a parent.
    EXPECT_EQ(addresses(proxy), (std::vector<std::string>{"/", "/model", "/model/bare",
                                                          "/model/bare/inner", "/model/gain"}));
    EXPECT_EQ(objectAt(proxy, "/model").name(), kVVSym_Container);
    const VVObject gain = objectAt(proxy, "/model/gain");
    ASSERT_EQ(gain.name(), kVVSym_Data);
    EXPECT_EQ(symbolOf(gain.instance(), "service"), kVVSym_parameter);
    EXPECT_EQ(symbolOf(gain.instance(), "type"), kVVSym_decimal);
    VVValue bounds;
    EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_rangeBounds, bounds));
    EXPECT_EQ(bounds, VVValue(0.0, 2.0));
    EXPECT_FALSE(objectAt(proxy, "/model/bare").valid()) << "a Data without service is not made";
    EXPECT_EQ(symbolOf(objectAt(proxy, "/model/bare/inner").instance(), "service"), kVVSym_return);
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, FileNeverSetsTheCallbackOrInternalsOfAProxyData) {
    VVApplication* proxy = makeProxy();
    ASSERT_EQ(readText(proxy, "<application name=\"P\">\n"
                              "<node address=\"gain\" object=\"Data\" service=\"parameter\" "
                              "function=\"12345\" baton=\"elsewhere\" notification=\"boom\"/>\n"
                              "</application>\n"),
              kVVErrNone);
    const VVObject gain = objectAt(proxy, "/gain");
    ASSERT_TRUE(gain.valid());
    VVValue unused;
    // Sending a command is what shows which callback the object has: had the file's function or
    // baton been taken over, the value would not reach the protocol's traffic.
    ASSERT_EQ(gain.instance()->sendMessage(kVVSym_Command, VVValue(0.5), unused), kVVErrNone);
    VVValue lines;
    EXPECT_EQ(kVVErrNone, second->getAttributeValue(VVSymbol("traffic"), lines));
    // Must stop the test when there is no line, since size() - 1 below would wrap around and index
    // far outside the value.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[lines.size() - 1].symbol(), VVSymbol("SetRequest P /gain:value 0.500000"))
        << "the data object still sends through its proxy callback";
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, FoldRepeatsItsSubtreeForEachInstanceAndEndsWithTheFile) {
    VVApplication* proxy = makeProxy();
    ASSERT_EQ(readText(proxy, "<application name=\"P\">\n"
                              "<node address=\"voice\" instance=\"3\" object=\"Container\">\n"
                              "  <node address=\"gain\" object=\"Data\" service=\"parameter\"/>\n"
                              "</node>\n"
                              "</application>\n"),
              kVVErrNone);
    // The one gain child is made under each of the three instances, and the missing /voice.4 shows
    // that the count of 3 is also the upper end.
    for (const char* address : {"/voice.1/gain", "/voice.2/gain", "/voice.3/gain"})
        EXPECT_EQ(objectAt(proxy, address).name(), kVVSym_Data) << address;
    EXPECT_FALSE(hasNode(proxy, "/voice.4/gain"));

    // The next file starts without the fold: nothing below /voice.1 is copied.
    ASSERT_EQ(readText(proxy, "<application name=\"P\">\n"
                              "<node address=\"voice.1/late\" object=\"Data\" "
                              "service=\"parameter\"/>\n"
                              "</application>\n"),
              kVVErrNone);
    // The second reading replaces the first tree as well: /voice.2 and /voice.3 are gone, and
    // "late" stands only under the instance it names.
    EXPECT_EQ(addresses(proxy), (std::vector<std::string>{"/", "/voice.1", "/voice.1/late"}));
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, ElementsAfterAnInstanceOrDeepElementStayAtTheirParent) {
    VVApplication* proxy = makeProxy();
    // An instance element adds no level and "a/b" adds two: at their ends the
    // reading goes back to where each began, not one level up.
    ASSERT_EQ(readText(proxy,
                       "<application name=\"P\">\n"
                       "<node address=\"bank\" object=\"Container\">\n"
                       "  <node address=\"instance\" instance=\"2\" object=\"Container\">\n"
                       "    <node address=\"level\" object=\"Data\" service=\"parameter\"/>\n"
                       "  </node>\n"
                       "  <node address=\"deep/inner\" object=\"Container\">\n"
                       "    <node address=\"x\" object=\"Data\" service=\"parameter\"/>\n"
                       "  </node>\n"
                       "  <node address=\"after\" object=\"Data\" service=\"parameter\"/>\n"
                       "</node>\n"
                       "<node address=\"top\" object=\"Data\" service=\"parameter\"/>\n"
                       "</application>\n"),
              kVVErrNone);
    // Going up just one level after "deep/inner" would put "after" at /bank/deep/after. Going up
    // one level after the instance element, which added none, would leave /bank too early and put
    // the deep element at /deep/inner.
    for (const char* address : {"/bank/after", "/top", "/bank/deep/inner/x"})
        EXPECT_EQ(objectAt(proxy, address).name(), kVVSym_Data) << address;
    EXPECT_FALSE(hasNode(proxy, "/after"));
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, ElementMakingTooManyNodesStopsTheReading) {
    VVApplication* proxy = makeProxy();
    // Both bodies ask for more than ten thousand nodes, the first in one element (10001), the
    // second only through the product of the fold and its child: 200 times 51 is 10200, though
    // each number alone is small.
    const struct {
        const char* body;
    } cases[] = {
        {"<node address=\"many\" instance=\"10001\" object=\"Data\" service=\"parameter\"/>\n"},
        {"<node address=\"fold\" instance=\"200\">\n"
         "  <node address=\"x\" instance=\"51\" object=\"Data\" service=\"parameter\"/>\n"
         "</node>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(readText(proxy, std::string("<application name=\"P\">\n") + c.body +
                                      "<node address=\"after\" object=\"Data\" "
                                      "service=\"parameter\"/>\n</application>\n"),
                  kVVErrNone)
            << c.body;
        // The bound leaves room for the root and the 200 nodes of the fold itself, but not for the
        // 10200 below them, so the refusal has to come before the copies are made.
        EXPECT_LE(proxy->getDirectory()->getNodeCount(), 300u) << c.body;
        EXPECT_FALSE(hasNode(proxy, "/after")) << "reading stopped: " << c.body;
    }
    releaseProxy();
}

namespace {

/// An absolute address of levels levels, each "d".
std::string deepAddress(std::size_t levels) {
    // Two levels give "/d/d". A node element needs a relative address, so callers cut the leading
    // slash with substr(1); that needs at least one level, as substr throws on an empty string.
    std::string address;
    for (std::size_t i = 0; i < levels; ++i)
        address += "/d";
    return address;
}

} // namespace

/// Runs work on a thread with a small stack (384 KB): a walk that nested
/// one call per level would exhaust it within a few thousand levels.
void runOnSmallStack(const std::function<void()>& work) {
    // Plain pthreads are used because std::thread offers no way to choose the stack size.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 384 * 1024), 0);
    pthread_t thread;
    // A lambda without captures converts to the function pointer that pthread_create wants, so the
    // work itself travels through the argument. The const_cast at the call only serves the void
    // pointer; here it becomes const again.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    // Waiting here keeps work, and all that it captured by reference, alive until the thread has
    // finished. It also means that the caller and the thread never use the applications at the
    // same time.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(VVNamespaceFileTest, DeepTreesAreWalkedWithoutExhaustingTheStack) {
    // Far deeper than any file may reach, as a host may register it: every
    // walk over the tree runs in a loop, not in nested calls.
    const std::string address = deepAddress(6000);
    VVValue out;
    for (VVApplication* application : {distant, local})
        ASSERT_EQ(application->sendMessage(VVSymbol("ObjectRegister"),
                                           VVValue(VVSymbol(address.c_str()),
                                                   VVObject(kVVSym_Data, VVValue(kVVSym_parameter))),
                                           out),
                  kVVErrNone);
    // Only the walks run on the small stack; the registration above used the normal one. Both
    // applications hold the deep tree, so the calls on distant and on local each meet all its
    // levels.
    runOnSmallStack([&] {
        EXPECT_EQ(write(distant), kVVErrNone);
        EXPECT_EQ(send(distant, "Init"), kVVErrNone);
        EXPECT_EQ(
            distant->setAttributeValue(VVSymbol("cachedAttributes"), VVValue(kVVSym_priority)),
            kVVErrNone);
        EXPECT_EQ(VVApplication::cacheAttributeNode(distant->getDirectory()->getRoot(),
                                                    kVVSym_priority, false),
                  kVVErrNone);
        EXPECT_EQ(send(local, "Init"), kVVErrNone);
        EXPECT_EQ(VVContainer::initNode(local->getDirectory()->getRoot()), kVVErrNone);
    });
}

TEST_F(VVNamespaceFileTest, AddressesDeeperThanTheBoundStopTheReading) {
    VVApplication* proxy = makeProxy();
    const std::string deep64 = deepAddress(64).substr(1);
    const std::string deep65 = deepAddress(65).substr(1);
    const std::string deep32 = deepAddress(32).substr(1);
    struct Case {
        std::string body;
        bool accepted;
    };
    // The bound is 64 levels counted from the root, however they are spread: 32 + 32 passes, 32 +
    // 32 + 1 does not. With 64 levels already used, the numbered nodes of an instance element
    // would be level 65, so that case is refused too.
    const Case cases[] = {
        {"<node address=\"" + deep64 + "\" object=\"Data\" service=\"parameter\"/>\n", true},
        {"<node address=\"" + deep65 + "\" object=\"Data\" service=\"parameter\"/>\n", false},
        // Nested elements add up.
        {"<node address=\"" + deep32 + "\"><node address=\"" + deep32 +
             "\" object=\"Data\" service=\"parameter\"/></node>\n",
         true},
        {"<node address=\"" + deep32 + "\"><node address=\"" + deep32 +
             "/x\" object=\"Data\" service=\"parameter\"/></node>\n",
         false},
        // An instance element's own level counts.
        {"<node address=\"" + deep64 +
             "\"><node address=\"instance\" instance=\"2\" object=\"Data\" "
             "service=\"parameter\"/></node>\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 120));
        const VVErr err = readText(proxy, "<application name=\"P\">\n" + c.body +
                                              "<node address=\"after\" object=\"Data\" "
                                              "service=\"parameter\"/>\n</application>\n");
        // Only success or failure is compared, so the test does not pin down which error a refusal
        // gives.
        EXPECT_EQ(err == kVVErrNone, c.accepted);
        EXPECT_EQ(hasNode(proxy, "/after"), c.accepted) << "reading stops at the refusal";
        // The lambda turns getAddresses, which fills an argument, into a value to loop over; that
        // value lives until the loop ends. An absolute address has one separator for each level,
        // "/d/d" two, so at most 64 separators means at most 64 levels.
        for (const VVElement& address : [&] {
                 VVValue all;
                 EXPECT_EQ(kVVErrNone, proxy->getDirectory()->getAddresses(all));
                 return all;
             }())
            EXPECT_LE(VVAddress(address.symbol().c_str()).countSeparator(), 64u);
    }
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, ClearingLetsGoOfTheDroppedTreeAndItsObjects) {
    struct Case {
        const char* name;
        std::function<VVErr()> clear;
    };
    const Case cases[] = {
        {"DirectoryClear", [&] { return send(distant, "DirectoryClear"); }},
        {"DirectoryBuild", [&] { return send(distant, "DirectoryBuild"); }},
        {"application element", [&] { return readText(distant, "<application name=\"B\"/>\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that the counts checked below begin with this test's own
        // reference alone.
        const VVObject object(kVVSym_Data, VVValue(kVVSym_parameter));
        VVValue out;
        ASSERT_EQ(distant->sendMessage(VVSymbol("ObjectRegister"),
                                       VVValue(VVSymbol("/x/y"), object), out),
                  kVVErrNone);
        // Shows that the directory really took a reference of its own. Without this, the count of
        // 1 after clearing would prove nothing.
        ASSERT_GT(object.instance()->getReferenceCount(), 1u);
        ASSERT_EQ(c.clear(), kVVErrNone);
        EXPECT_EQ(addresses(distant), (std::vector<std::string>{"/"}));
        EXPECT_EQ(object.instance()->getReferenceCount(), 1u) << "only this test holds it";
        // The root outlives the clearing and still carries the application itself as its object.
        EXPECT_EQ(objectAt(distant, "/").instance(), distant);
    }
}

TEST_F(VVNamespaceFileTest, AddressesOfWildcardsOrEmptyLevelsStopTheReading) {
    VVApplication* proxy = makeProxy();
    struct Case {
        const char* address;
        bool accepted;
    };
    // An address in a file must be relative, with a name at every level and no wildcard. An
    // instance is fine after a name, as in "a.2", but ".2" has no name before it, and a slash at
    // either end or a double one leaves a level empty.
    const Case cases[] = {
        {"*", false},       {"a/*", false},   {"x*", false},    {"gain.*", false},
        {"..", false},      {"a/../b", false}, {"", false},      {"a//b", false},
        {"/a", false},      {"a/", false},    {".", false},     {".2", false},
        {"a.2/b_c-3", true}, {"gain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const VVErr err = readText(proxy, std::string("<application name=\"P\">\n<node address=\"") +
                                              c.address +
                                              "\" object=\"Data\" service=\"parameter\"/>\n"
                                              "<node address=\"after\" object=\"Data\" "
                                              "service=\"parameter\"/>\n</application>\n");
        EXPECT_EQ(err == kVVErrNone, c.accepted);
        EXPECT_EQ(hasNode(proxy, "/after"), c.accepted);
        const std::vector<std::string> made = addresses(proxy);
        // An accepted address gives the root, its own node and "after", which is 3; "a.2/b_c-3"
        // has a slash and so one parent more, 4 in all. The comparison adds that 1 as a bool.
        // After a refusal only the root is there.
        EXPECT_EQ(made.size(), c.accepted ? 3u + (std::string(c.address).find('/') !=
                                                   std::string::npos)
                                          : 1u)
            << made.back();
    }
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, OneReadingMakesAtMostTheManagersNodeLimit) {
    VVApplication* proxy = makeProxy();
    VVValue limit;
    ASSERT_EQ(manager.instance()->getAttributeValue(VVSymbol("readNodeLimit"), limit), kVVErrNone);
    EXPECT_EQ(limit, VVValue(std::int32_t{100000}));
    // A negative number and a symbol are both refused with an error, so neither can become the
    // limit.
    for (const VVValue& refused : {VVValue(std::int32_t{-1}), VVValue(VVSymbol("many"))})
        EXPECT_EQ(manager.instance()->setAttributeValue(VVSymbol("readNodeLimit"), refused),
                  kVVErrInvalidValue);
    ASSERT_EQ(manager.instance()->setAttributeValue(VVSymbol("readNodeLimit"),
                                                    VVValue(std::int32_t{50})),
              kVVErrNone);
    // name/1 ... name/instances.
    auto element = [](const char* name, int instances) {
        // The element named by name counts as a node besides its instances: element("a", 20) makes
        // /a and /a/1 to /a/20, 21 nodes.
        return std::string("<node address=\"") + name +
               "\"><node address=\"instance\" instance=\"" + std::to_string(instances) +
               "\" object=\"Data\" service=\"parameter\"/></node>\n";
    };
    struct Case {
        std::string body;
        bool accepted;
    };
    // Against a limit of 50, the first body makes 21 + 29 = 50 nodes and just fits. The second
    // asks for 3 times 21 = 63 and the third for 41 + 41 = 82, so both are refused although no
    // single element comes near the limit.
    const Case cases[] = {
        {element("a", 20) + element("b", 28), true}, // 50 with the two elements "a", "b"
        // Each element keeps within the element bound; together they pass.
        {element("a", 20) + element("b", 20) + element("c", 20), false},
        // Application elements do not start the count again.
        {element("a", 40) + "</application>\n<application name=\"P\">\n" + element("b", 40),
         false},
    };
    // The second round matters: its first case, which needs all 50 nodes, follows refused readings
    // and would fail if their count were carried over.
    for (int reading = 0; reading < 2; ++reading)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.body + " reading " + std::to_string(reading));
            const VVErr err = readText(proxy, "<application name=\"P\">\n" + c.body +
                                                  "</application>\n");
            EXPECT_EQ(err == kVVErrNone, c.accepted) << "each reading counts from none";
            EXPECT_LE(proxy->getDirectory()->getNodeCount(), 55u);
        }
    // The limit belongs to the manager, not to the proxy, so releasing the proxy would not undo
    // it. This puts back the value found at the start.
    ASSERT_EQ(manager.instance()->setAttributeValue(VVSymbol("readNodeLimit"),
                                                    VVValue(std::int32_t{100000})),
              kVVErrNone);
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, AnEmptyXmlAttributeSetsNothingAndTheNextOnesStillDo) {
    VVApplication* proxy = makeProxy();
    const char* cases[] = {"tags=\"\"", "description=\"\"", "baton=\"\"", "function=\"\""};
    for (const char* empty : cases) {
        SCOPED_TRACE(empty);
        // The empty attribute stands before rangeBounds and priority on purpose: if it ended the
        // reading of the element's attributes, those two would keep their defaults and the checks
        // below would fail.
        ASSERT_EQ(readText(proxy, std::string("<application name=\"P\">\n"
                                              "<node address=\"gain\" object=\"Data\" "
                                              "service=\"parameter\" ") +
                                      empty + " rangeBounds=\"0. 5.\" priority=\"3\"/>\n"
                                              "</application>\n"),
                  kVVErrNone);
        const VVObject gain = objectAt(proxy, "/gain");
        ASSERT_TRUE(gain.valid());
        VVValue bounds;
        EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_rangeBounds, bounds));
        EXPECT_EQ(bounds, VVValue(0.0, 5.0));
        VVValue priority;
        EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_priority, priority));
        EXPECT_EQ(priority, VVValue(std::int32_t{3}));
    }
    releaseProxy();
}

TEST_F(VVNamespaceFileTest, EveryReadableDescriptionIsWrittenAsAComment) {
    struct Case {
        const char* address;
        VVValue description;
        const char* comment;
    };
    // The symbol none is a description like any other: it is written out and not taken to mean
    // that there is no description.
    const Case cases[] = {
        {"/described", VVValue(VVSymbol("a gain")), "<!--a gain-->"},
        {"/none", VVValue(kVVSym_none), "<!--none-->"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kVVErrNone, place(c.address).instance()->setAttributeValue(kVVSym_description,
                                                                             c.description));
    ASSERT_EQ(write(local), kVVErrNone);
    const std::string text = fileText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::size_t comment = text.find(c.comment);
        ASSERT_NE(comment, std::string::npos) << text;
        // Adding 1 skips the leading slash, so "/none" is looked for as "none". The first element
        // of that address after the comment must also be the first node element of any kind, which
        // means that no other node stands between the two.
        EXPECT_EQ(text.find("<node address=\"" + std::string(c.address + 1) + "\"", comment),
                  text.find("<node", comment))
            << "the comment comes just before its node's element";
    }
}
