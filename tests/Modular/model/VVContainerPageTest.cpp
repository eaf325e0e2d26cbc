// The reference page of a model with one parameter, one message and one
// return, compared with the checked-in page. The container's address,
// description, tags and keys come from the namespace and are escaped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "VVContainer.h"
#include "VVModelTestSupport.h"
#include "VVString.h"

namespace {

// Each case registers the container and its members with the address of patch as their context.
// The container is then rendered to text and the text is either compared whole or searched.
class VVContainerPageTest : public VVModelTest {
protected:
    // The type is set before the object is registered, and the handle is returned so that a caller
    // may go on configuring it.
    VVObject addData(const char* address, VVSymbol service, const char* type) {
        VVObject data(kVVSym_Data, VVValue(service));
        EXPECT_EQ(kVVErrNone,
                  data.instance()->setAttributeValue(kVVSym_type, VVValue(VVSymbol(type))));
        registerAt(address, data, &patch);
        return data;
    }
    /// The page the container writes through a text handler.
    static std::string page(const VVObject& container, VVErr& err) {
        // The handler is pointed at the container first, because Write takes only the destination:
        // a raw pointer to the local string, which has to live until the call returns. The answer
        // goes out through err since the return value is the text.
        VVObject handler(kVVSym_TextHandler);
        EXPECT_EQ(kVVErrNone,
                  handler.instance()->setAttributeValue(kVVSym_object, VVValue(container)));
        VVString text;
        VVValue ignored;
        err = handler.send(kVVSym_Write, VVValue(static_cast<void*>(&text)), ignored);
        return std::string(text.c_str());
    }
    static std::string expected(const char* name) {
        // Binary mode keeps line endings as they are on disk, so the comparison is byte for byte.
        // A page that cannot be opened reads as an empty string and fails the comparison instead
        // of stopping the test.
        std::ifstream file(std::string(ZELMIO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Only the address is used, as the context shared by the model and its members; the number is
    // not read.
    int patch = 0;
};

} // namespace

TEST_F(VVContainerPageTest, MatchesTheCheckedInPage) {
    VVObject model(kVVSym_Container);
    registerAt("/model", model, &patch);
    EXPECT_EQ(kVVErrNone,
              model.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/model"))));
    // The description and the tags carry an ampersand, angle brackets and quotation marks, the
    // characters that would break the page's markup if they were written unescaped.
    EXPECT_EQ(kVVErrNone, model.instance()->setAttributeValue(
                              kVVSym_description, VVValue(VVSymbol("gain & <b>\"pan\"</b>"))));
    EXPECT_EQ(kVVErrNone, model.instance()->setAttributeValue(
                              kVVSym_tags, VVValue(VVSymbol("a<b"), VVSymbol("c&d"))));
    addData("/model/gain", kVVSym_parameter, "decimal");
    addData("/model/go", kVVSym_message, "none");
    addData("/model/back", kVVSym_return, "string");
    registerAt("/model/in", VVObject(kVVSym_InputAudio), &patch);
    registerAt("/model/out", VVObject(kVVSym_Output), &patch);

    VVErr err = kVVErrGeneric;
    const std::string written = page(model, err);
    EXPECT_EQ(err, kVVErrNone);
    EXPECT_EQ(written, expected("VVContainerPage.html"));
}

TEST_F(VVContainerPageTest, AnEmptyModelHasThreeEmptyTables) {
    VVObject model(kVVSym_Container);
    registerAt("/empty", model, &patch);
    EXPECT_EQ(kVVErrNone,
              model.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/empty"))));
    VVErr err = kVVErrGeneric;
    const std::string written = page(model, err);
    EXPECT_EQ(err, kVVErrNone);
    std::string heading;
    VVString headingText;
    // The heading is asked of the container rather than spelled out here, so a change of its
    // wording does not disturb the count below.
    VVContainer::dataHeading(&headingText);
    heading = headingText.c_str();
    std::size_t tables = 0;
    for (std::size_t at = written.find(heading); at != std::string::npos;
         at = written.find(heading, at + 1))
        ++tables;
    // One table each for parameters, messages and returns, written even when there is nothing to
    // list.
    EXPECT_EQ(tables, 3u);
    EXPECT_NE(written.find("signal inlets : <code> 0u </code>"), std::string::npos);
    EXPECT_EQ(written.find("class=\"instructionName\""), std::string::npos) << "no row";

    VVValue ignored;
    // Here the argument is a number and not a pointer to a string, which has to be refused rather
    // than written through.
    EXPECT_EQ(model.send(VVSymbol("WriteAsText"), VVValue(1), ignored), kVVErrGeneric);
}
