// Reading an application's settings and name tables from an XML file, as the
// Pd binding's start-up does with its configuration file.
#include "VVApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "VVGlobalsCache.h"
#include "VVModularTestSupport.h"

namespace {

// Gives each test a distant application named R and a file path to read from. TearDown releases
// the application by that name, so it relies on no test managing to rename it.
class VVApplicationReadFromXmlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("R")), output),
            kVVErrNone);
        app = static_cast<VVObject>(output[0]);
        // The process id in the file name keeps two test processes running at once from
        // overwriting each other's file.
        path = std::filesystem::temp_directory_path() /
               ("zelmio-app-read-" + std::to_string(getpid()) + ".xml");
    }
    void TearDown() override {
        VVValue output;
        EXPECT_EQ(kVVErrNone,
                  manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("R")), output));
        std::filesystem::remove(path);
    }
    // Wraps the body in the XML header and root element, writes it to path, then lets a handler
    // read it into the application. The handler must be given its target object before Read is
    // sent.
    VVErr read(const std::string& body) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement; the
        // file is complete before the handler opens it.
        std::ofstream(path)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio version=\"0.1\">\n"
            << body << "</zelmio>\n";
        VVObject handler(kVVSym_XmlHandler);
        EXPECT_EQ(kVVErrNone, handler.instance()->setAttributeValue(kVVSym_object, VVValue(app)));
        VVValue output;
        return handler.send(kVVSym_Read, VVValue(VVSymbol(path.string().c_str())), output);
    }
    VVApplication& get() { return *static_cast<VVApplication*>(app.instance()); }
    // Declared before app, and so destroyed after it, since members go in reverse order.
    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject app;
    std::filesystem::path path;
};

} // namespace

TEST_F(VVApplicationReadFromXmlTest, TakesSettingsAndConversionsAndSkipsTheRest) {
    // The body mixes what is taken (author, debug, a full pair) with what is not: another name and
    // type, a pair without vvName and an unknown element. None of the latter makes the read fail.
    ASSERT_EQ(read("  <application name=\"Other\" type=\"local\" author=\"someone\" debug=\"1\">\n"
                   "    <convert appName=\"Gain\" vvName=\"audio/gain\"/>\n"
                   "    <convert appName=\"Half\"/>\n"
                   "    <unknown a=\"1\"/>\n"
                   "  </application>\n"),
              kVVErrNone);
    VVValue value;
    ASSERT_EQ(app.instance()->getAttributeValue(VVSymbol("author"), value), kVVErrNone);
    EXPECT_EQ(value, VVValue(VVSymbol("someone")));
    bool debug = false;
    ASSERT_EQ(app.instance()->getAttributeValue(VVSymbol("debug"), debug), kVVErrNone);
    EXPECT_TRUE(debug);
    // The name and the type are not the file's to change.
    EXPECT_EQ(get().getApplicationName(), VVSymbol("R"));
    EXPECT_EQ(get().getType(), VVSymbol("mirror"));

    VVValue converted;
    EXPECT_EQ(app.send(VVSymbol("ConvertToVVName"), VVValue(VVSymbol("Gain")), converted),
              kVVErrNone);
    EXPECT_EQ(converted, VVValue(VVSymbol("audio/gain")));
    // Cleared because conversion works on what the output already holds; the next result must not
    // rest on the previous one.
    converted.clear();
    EXPECT_EQ(app.send(VVSymbol("ConvertToAppName"), VVValue(VVSymbol("audio/gain")), converted),
              kVVErrNone);
    EXPECT_EQ(converted, VVValue(VVSymbol("Gain")));
    // A pair missing one side is not half taken.
    EXPECT_EQ(app.send(VVSymbol("ConvertToVVName"), VVValue(VVSymbol("Half")), converted),
              kVVErrValueNotFound);
}

TEST_F(VVApplicationReadFromXmlTest, RefusesAnInputWithoutAHandler) {
    VVValue output;
    EXPECT_EQ(app.send(VVSymbol("ReadFromXml"), VVValue(), output), kVVErrGeneric);
    // An object is given this time, but it is the application itself and not an XML handler, so it
    // is refused like the empty input.
    EXPECT_EQ(app.send(VVSymbol("ReadFromXml"), VVValue(app), output), kVVErrGeneric);
}
