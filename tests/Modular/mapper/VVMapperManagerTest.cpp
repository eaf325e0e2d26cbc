// The mapper manager's list and its mapper list files, written and read
// through the XML handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "VVMapperManager.h"
#include "VVMapperTestSupport.h"
#include "file/VVXmlTestFile.h"

namespace {

// Feeds mapper elements to a manager as XML text and checks the list it ends up with. readText
// writes the text to a temporary file and has the XML handler read it into managerObject; the
// tests then ask the resulting mappers for their attributes. The other direction has the handler
// write the manager and searches the file as UTF-8 text. Both directions use one path, so readText
// overwrites whatever the handler wrote there before.
class VVMapperManagerTest : public VVMapperFixture {
protected:
    // The members are constructed before SetUp runs, so the manager gets its class only here, once
    // the base fixture is set up.
    void SetUp() override {
        VVMapperFixture::SetUp();
        managerObject = VVObject(kVVSym_MapperManager);
    }
    // The cast is unchecked: managerObject must hold a manager, which it does from SetUp on.
    VVMapperManager& list() { return *static_cast<VVMapperManager*>(managerObject.instance()); }
    // Gives every mapper a handle of its own, so one taken here can still be asked after a later
    // read has replaced the list. The round trip compares old and new mappers that way.
    std::vector<VVObject> mappers() {
        std::vector<VVObject> found;
        for (const VVElement& e : list().getMappers())
            found.emplace_back(e.object());
        return found;
    }
    // A failed read is reported under the attribute's name but does not end the test; the caller
    // then gets an empty value.
    static VVValue get(const VVObject& mapper, const char* attribute) {
        VVValue v;
        EXPECT_EQ(mapper.instance()->getAttributeValue(sym(attribute), v), kVVErrNone) << attribute;
        return v;
    }
    /// Reads text, in a root element of the handler, into the manager.
    VVErr readText(const std::string& elements) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the handler opens the file.
        std::ofstream(file.path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio>\n"
                                 << elements << "</zelmio>\n";
        return file.call(kVVSym_Read, managerObject);
    }

    VVObject managerObject;
    VVXmlTestFile file{"mapper-list"};
};

} // namespace

TEST_F(VVMapperManagerTest, AnEmptyListWritesNoMapperElement) {
    ASSERT_EQ(file.call(kVVSym_Write, managerObject), kVVErrNone);
    EXPECT_EQ(file.text().find("mapper"), std::string::npos) << file.text();
    // An element of another name is read without an error and adds nothing.
    ASSERT_EQ(readText("<other a=\"1\"/>\n"), kVVErrNone);
    EXPECT_TRUE(mappers().empty());
}

TEST_F(VVMapperManagerTest, EachMapperElementMakesOneMapper) {
    // Three spellings of an element: self-closed, an empty pair, and a pair with a line break
    // inside. A start and its end tag count once.
    ASSERT_EQ(readText("<mapper/>\n<mapper></mapper>\n<mapper inverse=\"1\">\n</mapper>\n"),
              kVVErrNone);
    const std::vector<VVObject> read = mappers();
    ASSERT_EQ(read.size(), 3u);
    // The list keeps the order of the file: the third element is the one with "inverse".
    EXPECT_TRUE(static_cast<bool>(get(read[2], "inverse")[0]));
    // A second file replaces the list.
    ASSERT_EQ(readText("<mapper ramp=\"5u\"/>\n"), kVVErrNone);
    ASSERT_EQ(mappers().size(), 1u);
    // describe puts a letter for the type before the value, so "5u" in the file is an unsigned 5
    // here.
    EXPECT_EQ(describe(get(mappers()[0], "ramp")), "u5");
}

TEST_F(VVMapperManagerTest, MuteSkipsTheElementWhereverItStands) {
    struct Case {
        const char* element;
        bool made;
    };
    // Of these texts, "true" and "yes" drop the element. "1" does not, although "inverse" takes it
    // as true, and neither does an empty text.
    const Case cases[] = {
        {"<mapper mute=\"true\" inputMax=\"5\"/>", false},
        {"<mapper inputMax=\"5\" mute=\"true\"/>", false},
        {"<mapper mute=\"yes\"/>", false},
        {"<mapper mute=\"false\" inputMax=\"5\"/>", true},
        {"<mapper mute=\"1\" inputMax=\"5\"/>", true},
        {"<mapper mute=\"\" inputMax=\"5\"/>", true},
        {"<mapper inputMax=\"5\"/>", true},
        // Attributes before "mute" are applied as those after it.
        {"<mapper inputMax=\"5\" mute=\"false\" ramp=\"7u\"/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        ASSERT_EQ(readText(std::string(c.element) + "\n"), kVVErrNone);
        const std::vector<VVObject> read = mappers();
        ASSERT_EQ(read.size(), c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_EQ(describe(get(read[0], "inputMax")), "f5.000000");
        }
    }
    // Looks at the mapper left by the last case, whose ramp stands after "mute"; a case added
    // below it would break this check.
    EXPECT_EQ(describe(get(mappers()[0], "ramp")), "u7");
}

TEST_F(VVMapperManagerTest, UnknownAndRefusedAttributesAreSkipped) {
    // outputMax and inputIndex stand behind attributes that do not take, so a read that gave up at
    // the first of those would lose them.
    ASSERT_EQ(readText("<mapper colour=\"red\" functionSamples=\"1 2\" exponent=\"3\" "
                       "outputMax=\"4\" inputMax=\"\" inputIndex=\"2u\"/>\n"),
              kVVErrNone);
    ASSERT_EQ(mappers().size(), 1u);
    const VVObject mapper = mappers()[0];
    EXPECT_EQ(describe(get(mapper, "outputMax")), "f4.000000");
    EXPECT_EQ(describe(get(mapper, "inputIndex")), "u2");
    EXPECT_EQ(describe(get(mapper, "inputMax")), "f1.000000"); // empty: the initial value
    VVValue exponent;                                          // "function" was not set before it
    // Asked directly, because get() would report the expected error as a failure.
    EXPECT_EQ(mapper.instance()->getAttributeValue(sym("exponent"), exponent),
              kVVErrAttributeNotFound);
}

TEST_F(VVMapperManagerTest, AFileNamingAnotherClassAsFunctionMakesNoUnit) {
    ASSERT_EQ(readText("<mapper function=\"XmlHandler\" inputMax=\"2\"/>\n"), kVVErrNone);
    ASSERT_EQ(mappers().size(), 1u);
    // The refused function costs only itself: the mapper is made and the attribute after it is
    // applied.
    EXPECT_TRUE(get(mappers()[0], "functionParameters").empty());
    EXPECT_EQ(describe(get(mappers()[0], "inputMax")), "f2.000000");
}

TEST_F(VVMapperManagerTest, ARoundTripKeepsWhatWasSet) {
    ASSERT_EQ(readText("<mapper/>\n<mapper/>\n"), kVVErrNone);
    const std::vector<VVObject> first = mappers();
    ASSERT_EQ(first.size(), 2u);
    VVObjectBase& a = *first[0].instance();
    // Must come before "exponent", which a mapper without a function does not have.
    ASSERT_EQ(a.setAttributeValue(sym("function"), VVValue(sym("power"))), kVVErrNone);
    // More digits than the six decimals describe prints, so a file written that way would give
    // back 0.123457 and fail the exact comparison below.
    ASSERT_EQ(a.setAttributeValue(sym("exponent"), VVValue(0.1234567891)), kVVErrNone);
    ASSERT_EQ(a.setAttributeValue(sym("inputMax"), VVValue(127.0)), kVVErrNone);
    ASSERT_EQ(a.setAttributeValue(sym("outputMin"), VVValue(-0.3)), kVVErrNone);
    ASSERT_EQ(a.setAttributeValue(sym("ramp"), VVValue(std::uint32_t{250})), kVVErrNone);
    ASSERT_EQ(a.setAttributeValue(sym("clipmode"), VVValue(sym("both"))), kVVErrNone);
    VVObjectBase& b = *first[1].instance();
    ASSERT_EQ(b.setAttributeValue(sym("active"), VVValue(false)), kVVErrNone);
    ASSERT_EQ(b.setAttributeValue(sym("inverse"), VVValue(true)), kVVErrNone);
    ASSERT_EQ(b.setAttributeValue(sym("inputIndex"), VVValue(std::uint32_t{3})), kVVErrNone);
    // A symbol with a space has to come back as one symbol, not as two elements.
    ASSERT_EQ(b.setAttributeValue(sym("clipmode"), VVValue(sym("two words"))), kVVErrNone);
    ASSERT_EQ(b.setAttributeValue(sym("inputThresholdUp"), VVValue(1e-10)), kVVErrNone);

    ASSERT_EQ(file.call(kVVSym_Write, managerObject), kVVErrNone);
    const std::string text = file.text();
    // The addresses and the function lead, so that what depends on them follows.
    const std::size_t function = text.find("function=");
    ASSERT_NE(function, std::string::npos) << text;
    // The equals sign keeps "input=" from matching inside "inputMax=". A missing "input=" gives
    // npos, the largest value, and fails.
    EXPECT_LT(text.find("input="), text.find("inputMax="));
    EXPECT_LT(text.find("output="), text.find("outputMin="));
    EXPECT_LT(function, text.find("exponent="));
    EXPECT_EQ(text.find("functionLibrary"), std::string::npos);
    EXPECT_EQ(text.find("functionSamples"), std::string::npos);
    EXPECT_EQ(text.find("functionParameters"), std::string::npos);

    ASSERT_EQ(file.call(kVVSym_Read, managerObject), kVVErrNone);
    const std::vector<VVObject> second = mappers();
    ASSERT_EQ(second.size(), 2u);
    // The read made new mappers, so the loop below does not compare an object with itself.
    EXPECT_NE(second[0], first[0]);
    VVValue names;
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(first[i].attributes(names), kVVErrNone);
        // The names come from the mapper that was written, so an attribute added to the class is
        // compared without a change here.
        for (const VVElement& name : names) {
            SCOPED_TRACE(std::to_string(i) + " " + name.symbol().c_str());
            EXPECT_EQ(get(second[i], name.symbol().c_str()), get(first[i], name.symbol().c_str()));
        }
    }
    // Exactly: float64 values are read back whole.
    EXPECT_EQ(get(second[0], "exponent")[0].as<double>(), 0.1234567891);
    EXPECT_EQ(get(second[1], "inputThresholdUp")[0].as<double>(), 1e-10);
    EXPECT_EQ(describe(get(second[1], "clipmode")), "stwo words");
    EXPECT_EQ(describe(get(second[1], "inputIndex")), "u3");
}

TEST_F(VVMapperManagerTest, NewAndAddressEmptyTheList) {
    for (const char* message : {"New", "address"}) {
        SCOPED_TRACE(message);
        ASSERT_EQ(readText("<mapper/>\n"), kVVErrNone);
        ASSERT_EQ(mappers().size(), 1u);
        if (std::string(message) == "New") {
            ASSERT_EQ(managerObject.send(sym("New")), kVVErrNone);
        } else {
            ASSERT_EQ(
                managerObject.instance()->setAttributeValue(kVVSym_address, VVValue(sym("/a.0/b"))),
                kVVErrNone);
            // The ".0" is gone when the address is read back.
            EXPECT_EQ(describe(get(managerObject, "address")), "s/a/b");
        }
        EXPECT_TRUE(mappers().empty());
        ASSERT_EQ(file.call(kVVSym_Write, managerObject), kVVErrNone);
        EXPECT_EQ(file.text().find("<mapper"), std::string::npos);
    }
}

TEST_F(VVMapperManagerTest, FileMessagesWithoutAHandlerAreRefused) {
    VVValue output;
    // Nothing, a number, an object value without an instance, and an object that is no handler.
    for (const VVValue& input :
         {VVValue(), VVValue(1.0), VVValue(VVObject()), VVValue(managerObject)}) {
        SCOPED_TRACE(describe(input));
        EXPECT_EQ(managerObject.send(sym("WriteAsXml"), input, output), kVVErrGeneric);
        EXPECT_EQ(managerObject.send(sym("ReadFromXml"), input, output), kVVErrGeneric);
    }
    // A handler that is not writing.
    VVObject handler(kVVSym_XmlHandler);
    EXPECT_EQ(managerObject.send(sym("WriteAsXml"), VVValue(handler), output), kVVErrGeneric);
}
