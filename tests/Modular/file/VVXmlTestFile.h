/// A file of this process in the temporary folder, for suites that write and
/// read XML through the handler; removed when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVValue.h"

class VVXmlTestFile {
public:
    explicit VVXmlTestFile(const std::string& stem)
        : path(std::filesystem::temp_directory_path() /
               (stem + "-" + std::to_string(getpid()) + ".xml")) {}
    ~VVXmlTestFile() { std::filesystem::remove(path); }
    VVXmlTestFile(const VVXmlTestFile&) = delete;
    VVXmlTestFile& operator=(const VVXmlTestFile&) = delete;

    /// The handler's operation ("Write" or "Read") on this file for object.
    VVErr call(VVSymbol operation, const VVObject& object) const {
        VVObject handler(kVVSym_XmlHandler);
        EXPECT_EQ(kVVErrNone,
                  handler.instance()->setAttributeValue(kVVSym_object, VVValue(object)));
        VVValue out;
        return handler.send(operation, VVValue(VVSymbol(path.string().c_str())), out);
    }
    /// The file as UTF-8 text (the handler writes UTF-16; xmllint converts);
    /// empty when xmllint fails.
    std::string text() const {
        const std::string converted = path.string() + ".txt";
        const std::string command =
            "xmllint --encode UTF-8 '" + path.string() + "' > '" + converted + "'";
        if (std::system(command.c_str()) != 0)
            return std::string();
        std::ifstream in(converted);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(converted);
        return text;
    }

    const std::filesystem::path path;
};
