// The text form of values as the modular layer writes and reads it: nothing
// is lost between toString and fromString, whatever the locale.
#include "VVValue.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "VVString.h"
#include "VVSymbol.h"

namespace {

std::string printed(VVValue value, bool quoteSymbols = true) {
    value.toString(quoteSymbols);
    return value.size() == 1 && value[0].string() ? value[0].string()->c_str() : "<not one string>";
}

VVValue parsed(const std::string& text) {
    VVValue value(VVString(text.c_str()));
    value.fromString();
    return value;
}

/// Switches LC_NUMERIC to a locale whose decimal mark is a comma and returns
/// its name, or null when none can be had. A machine without such a locale
/// installed usually still has the locale sources: one is compiled into a
/// temporary folder (madeLocaleFolder) and found through LOCPATH.
std::filesystem::path madeLocaleFolder;

const char* chooseDecimalCommaLocale() {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    for (const char* name : names)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            return name;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("zelmio-locale-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(folder);
    madeLocaleFolder = folder;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    ::setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : nullptr;
}

} // namespace

TEST(VVValueTextFormTest, PrintsTheExamples) {
    struct Case {
        const char* what;
        VVValue value;
        bool quote;
        const char* expected;
    };
    const Case cases[] = {
        {"mixed", VVValue(VVSymbol("victor"), VVSymbol("bravo"), 74, 0.6), true,
         "victor bravo 74 0.600000"},
        {"unsigned", VVValue(5u, std::int8_t{-3}), true, "5u -3"},
        {"uint8", VVValue(std::uint8_t{200}), true, "200u"},
        {"int8", VVValue(std::int8_t{-1}), true, "-1"},
        {"float32", VVValue(0.25f), true, "0.250000"},
        {"quoted", VVValue(VVSymbol("a b")), true, "\"a b\""},
        {"not quoted", VVValue(VVSymbol("a b")), false, "a b"},
        {"no blank", VVValue(VVSymbol("ab")), true, "ab"},
        {"a symbol that reads as a number", VVValue(VVSymbol("12"), VVSymbol("5u")), true,
         "\"12\" \"5u\""},
        {"the empty symbol", VVValue(VVSymbol("a"), kVVSymEmpty, 1), true, "a \"\" 1"},
        {"the empty symbol unquoted", VVValue(VVSymbol("a"), kVVSymEmpty, 1), false, "a  1"},
        {"silent kinds keep their blank", VVValue(true, VVElement(), 3), true, "1  3"},
        {"empty", VVValue(), true, ""},
        {"string", VVValue(VVString("x y")), true, "x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(c.value, c.quote), c.expected);
        // VVValueText gives the same text, from a value it leaves as it is.
        EXPECT_EQ(VVValueText(c.value, c.quote), c.expected);
    }
}

TEST(VVValueTextFormTest, NumbersKeepEveryDigitTheyNeed) {
    struct Case {
        double number;
        const char* expected;
    };
    const Case cases[] = {
        {0.5, "0.500000"},
        {0.6, "0.600000"},
        {-2.25, "-2.250000"},
        {0.1234567, "0.1234567"},
        {1e-10, "1e-10"},
        {123456.7890123, "123456.7890123"},
        {1e40, "10000000000000000303786028427003666890752.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string text = printed(VVValue(c.number));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.number);
    }
    // A float32 is judged at its own precision: 0.1f prints as "%f" does.
    EXPECT_EQ(printed(VVValue(0.1f)), "0.100000");
    EXPECT_EQ(printed(VVValue(1e-7f)), "1e-07");
    EXPECT_EQ(printed(VVValue(std::numeric_limits<double>::infinity())), "inf");
}

TEST(VVValueTextFormTest, SymbolsWithQuotesAndSpacesReadBackUnchanged) {
    const char* texts[] = {
        "a b",    "say \"hi\"", "\"ab",    "ab\"",      "a b\"",     "back\\slash x",
        "ends\\", "a  b",       " lead",   "trail ",    "tab\there", "line\nbreak",
        "\"",     "a\\\"b c",   "x \\s y", "\\\\ \\\\", "",          "12",
        "-0.5",   "inf",        "u",       "5u",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const VVValue original(VVSymbol("before"), VVSymbol(text), 3);
        const std::string written = printed(original);
        EXPECT_EQ(parsed(written), original) << written;
    }
    // Without quotes a symbol holding no blank or quote is written as it is.
    EXPECT_EQ(printed(VVValue(VVSymbol("back\\slash"))), "back\\slash");
}

TEST(VVValueTextFormTest, ValuesRoundTripThroughText) {
    const VVValue original(VVSymbol("a"), VVSymbol("b c"), 5u, -3, 1.5, VVSymbol("q\"uote d"));
    VVValue value = original;
    value.toString(true);
    value.fromString();
    EXPECT_EQ(value, original);
}

TEST(VVValueTextFormTest, DoesNotDependOnTheLocale) {
    const char* chosen = chooseDecimalCommaLocale();
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma could be found or made on this machine";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << chosen;
    const std::string text = printed(VVValue(0.5, 0.1234567));
    const VVValue read = parsed("0.25 1.5");
    std::setlocale(LC_NUMERIC, "C");
    if (!madeLocaleFolder.empty())
        std::filesystem::remove_all(madeLocaleFolder);
    EXPECT_EQ(text, "0.500000 0.1234567");
    EXPECT_EQ(read, VVValue(0.25, 1.5));
}
