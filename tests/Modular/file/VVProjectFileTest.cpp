// The project file: the protocols' parameters for each application and every
// application's namespace, written through the XML handler and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../file/VVFileSizeLimit.h"
#include "VVDistantTestSupport.h"
#include "VVXmlTestFile.h"

namespace {

/// Records the flags of the application notifications it receives.
class FlagObserver {
public:
    // The baton carries the bare address of this observer and holds no reference to it. The
    // observer therefore has to stay where it is while it is registered, and has to be taken off
    // before it goes out of scope. A copy would share the callback and still record into the
    // original.
    FlagObserver() : mCallback(VVSymbol("callback")) {
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_function, VVValue(reinterpret_cast<void*>(&record))));
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(this))));
    }
    const VVObject& object() const { return mCallback; }
    // In order of arrival; the tests rely on front() being the first notification.
    std::vector<int> flags;

private:
    // Called back without an instance: the first baton element leads back to the observer, and the
    // third data element is the flag. Shorter notifications carry no flag at that index and are
    // passed over, still with a good answer.
    static VVErr record(const VVValue& baton, const VVValue& data) {
        if (data.size() > 2)
            static_cast<FlagObserver*>(baton[0].pointer())
                ->flags.push_back(data[2].as<std::int32_t>());
        return kVVErrNone;
    }
    VVObject mCallback;
};

class VVProjectFileTest : public VVDistantFixture {
protected:
    // The object handed over is the manager and not one application, so a single file takes in the
    // protocols' parameters as well as the namespaces.
    VVErr write() { return file.call(kVVSym_Write, manager); }
    VVErr read() { return file.call(kVVSym_Read, manager); }
    std::string fileText() const { return file.text(); }
    // host, port and label are attributes of the protocol unit that stand for the application
    // selected last, so the selection has to come first. The application stays selected
    // afterwards.
    void setParameters(const char* application, const VVValue& host, const VVValue& port,
                       const VVValue& label) {
        EXPECT_EQ(kVVErrNone, send(unit, "ApplicationSelect", VVValue(VVSymbol(application))));
        EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("host"), host));
        EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("port"), port));
        EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("label"), label));
    }
    // Moves the unit's selection to the application asked for, as setParameters does. Two calls
    // with different names thus read two separate sets, and code that reads the unit directly
    // afterwards sees the last one named.
    VVValue parameter(const char* application, const char* name) {
        EXPECT_EQ(kVVErrNone, send(unit, "ApplicationSelect", VVValue(VVSymbol(application))));
        VVValue value;
        EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol(name), value));
        return value;
    }
    // Answers null both for a name the manager does not find and for an object that is no
    // VVApplication, since dynamic_cast passes null through. The result is a bare pointer: a later
    // read() may replace the application behind it, so look it up again after reading.
    VVApplication* application(const char* name) {
        auto* found =
            static_cast<VVApplicationManager*>(manager.instance())->findApplication(VVSymbol(name));
        return dynamic_cast<VVApplication*>(found);
    }
    VVXmlTestFile file{"zelmio-project"};
    // A reference into file, for the tests that lay down their own XML there instead of calling
    // write().
    const std::filesystem::path& path = file.path;
};

} // namespace

TEST_F(VVProjectFileTest, RoundTripRestoresProtocolParametersAndApplications) {
    loop();
    place("/model/gain");
    // The distant directory has to be built before the file is written: the restored application
    // gets its nodes from the file alone, and they are compared with the local addresses below.
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    setParameters("B", VVValue(VVSymbol("studio")), VVValue(std::int32_t{9000}),
                  VVValue(VVSymbol("left desk")));
    ASSERT_EQ(write(), kVVErrNone);
    // Needs xmllint on the PATH. The answer is 0 only when the tool ran and found the XML well
    // formed; the single quotes keep the shell from splitting the path.
    ASSERT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
    const std::string text = fileText();
    const std::size_t setup = text.find("<!--protocols setup-->");
    const std::size_t protocol = text.find("<protocol name=\"Loopback\">");
    const std::size_t namespaces = text.find("<!--applications namespace-->");
    // These come before the order checks because npos is the largest size_t: a missing namespace
    // comment would otherwise satisfy "protocol < namespaces".
    ASSERT_NE(setup, std::string::npos) << text;
    ASSERT_NE(protocol, std::string::npos) << text;
    ASSERT_NE(namespaces, std::string::npos) << text;
    EXPECT_LT(setup, protocol);
    EXPECT_LT(protocol, namespaces);
    // A symbol with a space is written in quotes, escaped as &quot; inside the attribute, whereas
    // studio and 9000 stand bare. The check of label after the reading shows that the quotes are
    // taken off again.
    EXPECT_NE(text.find("<B host=\"studio\" port=\"9000\" label=\"&quot;left desk&quot;\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<application name=\"B\""), std::string::npos);

    // Every parameter is changed after the write, so the values found after the reading can only
    // come from the file.
    setParameters("B", VVValue(VVSymbol("elsewhere")), VVValue(std::int32_t{1}),
                  VVValue(VVSymbol("x")));
    // This handle keeps the old application alive through the reading. Without it a new
    // application might be made at the same address, which would spoil the pointer comparison, and
    // the reference count could not be looked at.
    const VVObject oldB(distant);
    ASSERT_EQ(read(), kVVErrNone);
    EXPECT_EQ(parameter("B", "host"), VVValue(VVSymbol("studio")));
    EXPECT_EQ(parameter("B", "port"), VVValue(std::int32_t{9000}));
    EXPECT_EQ(parameter("B", "label"), VVValue(VVSymbol("left desk")));
    VVApplication* restored = application("B");
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, oldB.instance()) << "the distant application is made again";
    EXPECT_EQ(restored->getType(), kVVSym_mirror);
    EXPECT_EQ(addresses(restored), addresses(local));
    EXPECT_TRUE(unit->isRunning()) << "the protocols run at the end";
    // The forgotten application's self reference was broken: only this
    // test's handle keeps it.
    EXPECT_EQ(oldB.instance()->getReferenceCount(), 1u);
    // Until here distant still means the forgotten application, which has no holder but oldB.
    distant = restored;
}

TEST_F(VVProjectFileTest, ReadingForgetsDistantApplicationsWithStopNotificationsOnly) {
    // Written before "C" is made, so the file has no element for it.
    ASSERT_EQ(write(), kVVErrNone);
    FlagObserver observer;
    // Registered after the write and for "B" alone: making "C" below adds nothing to the flags,
    // and the first flag comes from the reading.
    ASSERT_EQ(VVApplicationManagerAddApplicationObserver(VVSymbol("B"), observer.object()),
              kVVErrNone);
    VVValue out;
    ASSERT_EQ(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("C")), out),
              kVVErrNone);
    ASSERT_EQ(read(), kVVErrNone);
    EXPECT_EQ(application("C"), nullptr) << "not in the file: forgotten";
    ASSERT_NE(application("A"), nullptr);
    ASSERT_NE(application("B"), nullptr);
    // Stopped (3) before being forgotten, never released (0); made again (1)
    // and started (2) from the file.
    ASSERT_FALSE(observer.flags.empty());
    EXPECT_EQ(observer.flags.front(), 3);
    // Looks through the whole sequence, since a release could also come between the stop and the
    // new start.
    EXPECT_EQ(std::count(observer.flags.begin(), observer.flags.end(), 0), 0);
    // The callback holds the address of a local variable, so it has to be off the manager's list
    // before the test returns.
    EXPECT_EQ(static_cast<VVApplicationManager*>(manager.instance())
                  ->removeApplicationObserver(VVSymbol("B"), observer.object()),
              kVVErrNone);
    distant = application("B");
}

TEST_F(VVProjectFileTest, ASecondElementForOneApplicationIsNoRefusal) {
    // The protocol answers kVVErrGeneric for a name it holds already; that
    // is no refusal: the later element's parameters are taken and reading
    // goes on.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<protocol name=\"Loopback\"><B port=\"1\"/><B port=\"2\"/></protocol>\n"
                           "<application name=\"D\" type=\"mirror\"/>\n"
                           "</zelmio>\n";
    ASSERT_EQ(read(), kVVErrNone);
    // The second element wins over the first: port is 2 and not 1.
    EXPECT_EQ(parameter("B", "port"), VVValue(std::int32_t{2}));
    // "D" stands after the doubled element, so finding it shows that the reading went past it.
    EXPECT_NE(application("D"), nullptr);
    VVValue out;
    // "D" exists only because of this test's file, so the test releases it itself.
    EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("D")), out));
    distant = application("B");
}

TEST_F(VVProjectFileTest, ReadingTwiceKeepsEveryApplicationAndOnlyTheFilesRegistrations) {
    // "Z" has parameters but no element of its own; "Y" is registered only
    // before the reading.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<protocol name=\"Loopback\"><Z port=\"3\"/><B port=\"4\"/></protocol>\n"
                           "<application name=\"B\" type=\"mirror\"/>\n"
                           "</zelmio>\n";
    ASSERT_EQ(send(unit, "ApplicationRegister", VVValue(VVSymbol("Y"))), kVVErrNone);
    // The second pass starts from what the first one left: "B" made from the file, and "B" and "Z"
    // already registered. Names met again must not end the reading or drop an application.
    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE(reading);
        ASSERT_EQ(read(), kVVErrNone);
        EXPECT_NE(application("B"), nullptr);
        EXPECT_EQ(parameter("B", "port"), VVValue(std::int32_t{4}));
        EXPECT_EQ(parameter("Z", "port"), VVValue(std::int32_t{3}));
        EXPECT_TRUE(unit->isApplicationRegistered(VVSymbol("B")));
        // Parameters are enough for a registration; no application element is needed.
        EXPECT_TRUE(unit->isApplicationRegistered(VVSymbol("Z")));
        // The file's registrations replace the earlier ones and are not added to them, so "Y" is
        // gone from the first pass on.
        EXPECT_FALSE(unit->isApplicationRegistered(VVSymbol("Y")));
        EXPECT_TRUE(unit->isRunning());
    }
    distant = application("B");
}

TEST_F(VVProjectFileTest, RefusedApplicationElementStopsReadingAndRunsTheProtocolsAgain) {
    // Builds "d/d/.../d": the first step adds "d" and the 64 others "/d", which gives an address
    // of 65 levels in 129 characters. This depth is what makes the element of "B" refused.
    std::string deep;
    for (int i = 0; i < 65; ++i)
        deep += i == 0 ? "d" : "/d";
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<protocol name=\"Loopback\"><B port=\"1\"/></protocol>\n"
                           "<application name=\"B\" type=\"mirror\">"
                           "<node address=\""
                        << deep
                        << "\" object=\"Data\"/></application>\n"
                           "<application name=\"D\" type=\"mirror\"/>\n"
                           "</zelmio>\n";
    // A precondition: running again after the failure means something only if the protocol ran
    // before.
    ASSERT_TRUE(unit->isRunning());
    EXPECT_NE(read(), kVVErrNone);
    EXPECT_TRUE(unit->isRunning()) << "the protocol that ran before runs again";
    // The protocol element stands before the refused one, and what was taken from it is not
    // undone.
    EXPECT_EQ(parameter("B", "port"), VVValue(std::int32_t{1}));
    EXPECT_EQ(application("D"), nullptr) << "nothing after the refusal is read";
    distant = application("B");
}

TEST_F(VVProjectFileTest, FailedWritesAnswerAnError) {
    ASSERT_EQ(write(), kVVErrNone);
    // Serves both as the base of the limit and as the size the file must still have afterwards.
    const auto previous = std::filesystem::file_size(path);
    // 300 more nodes make the new text far longer than the old size plus 512 bytes, so the write
    // is bound to meet the limit.
    for (int i = 0; i < 300; ++i)
        place(("/many/data." + std::to_string(i + 1)).c_str());
    {
        // Writes past the limit fail as on a full disk: the old file stays.
        const VVFileSizeLimit limit(previous + 512);
        EXPECT_NE(write(), kVVErrNone);
    }
    EXPECT_EQ(std::filesystem::file_size(path), previous);

    // An application whose name is no XML name cannot have its element.
    VVValue out;
    ASSERT_EQ(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("two words")), out),
              kVVErrNone);
    // A registered application gets an element named after it inside the protocol's element, as <B
    // .../> in the first test. With a space in the name that element cannot be written.
    ASSERT_EQ(send(unit, "ApplicationRegister", VVValue(VVSymbol("two words"))), kVVErrNone);
    EXPECT_NE(write(), kVVErrNone);
    // The failed write left a well-formed file behind, not one cut off at the bad name.
    EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
    EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("two words")), out));
}

TEST_F(VVProjectFileTest, OnlyParametersOfInstantiatedProtocolsAreTaken) {
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<protocol name=\"Loopback\">"
                           "<B host=\"studio\" mode=\"script\" failRun=\"1\"/></protocol>\n"
                           "<protocol name=\"Unknown\"><B port=\"5\"/></protocol>\n"
                           "</zelmio>\n";
    // The element of a protocol that is not there is passed over; the reading still succeeds.
    ASSERT_EQ(read(), kVVErrNone);
    EXPECT_EQ(parameter("B", "host"), VVValue(VVSymbol("studio")));
    VVValue mode;
    // mode is an attribute of the unit, so a reader that set whatever it met in the element would
    // have changed it to "script".
    EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol("mode"), mode));
    EXPECT_EQ(mode, VVValue(VVSymbol("record"))) << "not a parameter: not taken";
    EXPECT_TRUE(unit->isRunning());
    distant = application("B");
}

TEST_F(VVProjectFileTest, ApplicationElementWithoutNameIsSkipped) {
    // A nameless element names no application: none is made for it (one
    // made under the empty name could never be found nor released again).
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<application type=\"mirror\"><node address=\"x\"/></application>\n"
                           "<application name=\"\" type=\"local\"/>\n"
                           "<application name=\"D\" type=\"mirror\"/>\n"
                           "</zelmio>\n";
    FlagObserver observer;
    // Looking the application up is not proof enough, as one could be made and then not be found.
    // The observer would hear of its making.
    EXPECT_EQ(static_cast<VVApplicationManager*>(manager.instance())
                  ->addApplicationObserver(kVVSymEmpty, observer.object()),
              kVVErrNone);
    ASSERT_EQ(read(), kVVErrNone);
    EXPECT_EQ(application(""), nullptr);
    EXPECT_TRUE(observer.flags.empty()) << "no application instantiated under the empty name";
    EXPECT_NE(application("D"), nullptr);
    EXPECT_EQ(static_cast<VVApplicationManager*>(manager.instance())
                  ->removeApplicationObserver(kVVSymEmpty, observer.object()),
              kVVErrNone);
    VVValue out;
    EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("D")), out));
    distant = application("B");
}

TEST_F(VVProjectFileTest, TheNodeLimitHoldsForAllApplicationsOfTheFile) {
    // Each application asks for n and 20 instances, 21 nodes. One fits under 30 and two make 42,
    // so a count begun anew for each application would let this file through.
    ASSERT_EQ(manager.instance()->setAttributeValue(VVSymbol("readNodeLimit"),
                                                    VVValue(std::int32_t{30})),
              kVVErrNone);
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                           "<protocol name=\"Loopback\"><B port=\"1\"/><C port=\"2\"/></protocol>\n"
                           "<application name=\"B\" type=\"mirror\">"
                           "<node address=\"n\"><node address=\"instance\" instance=\"20\" object=\"Data\"/>"
                           "</node></application>\n"
                           "<application name=\"C\" type=\"mirror\">"
                           "<node address=\"n\"><node address=\"instance\" instance=\"20\" object=\"Data\"/>"
                           "</node></application>\n"
                           "</zelmio>\n";
    EXPECT_NE(read(), kVVErrNone);
    ASSERT_NE(application("B"), nullptr);
    // The root, n and the 20 instances: 1 + 1 + 20 = 22.
    EXPECT_EQ(application("B")->getDirectory()->getNodeCount(), 22u);
    ASSERT_NE(application("C"), nullptr);
    // Only the root: not even n was made, though it alone would still have fitted under 30.
    EXPECT_EQ(application("C")->getDirectory()->getNodeCount(), 1u) << "past the limit";
    // Raised again so that later readings through this manager are not held to 30 nodes.
    ASSERT_EQ(manager.instance()->setAttributeValue(VVSymbol("readNodeLimit"),
                                                    VVValue(std::int32_t{100000})),
              kVVErrNone);
    VVValue out;
    EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("C")), out));
    distant = application("B");
}
