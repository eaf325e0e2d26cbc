/*
 * Checks the symbol handle, a pointer-sized value that refers to an entry of the global table.
 * Handles built from different forms of one text must reach the same entry, which is what equality
 * and hashing rely on. The tests compare entry pointers with predefined symbols or with each
 * other.
 */
#include "VVSymbol.h"
#include "VVGlobalsCache.h"

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace {

TEST(VVSymbolTest, IsOnePointer) {
    static_assert(sizeof(VVSymbol) == sizeof(void*));
    // Lets handles be copied as plain bytes, with no reference count to maintain.
    static_assert(std::is_trivially_copyable_v<VVSymbol>);
}

TEST(VVSymbolTest, DefaultIsTheEmptySymbol) {
    const VVSymbol symbol;
    EXPECT_EQ(symbol.base(), kVVSymEmpty.base());
    EXPECT_EQ(symbol.getSymbolId(), 0);
    EXPECT_STREQ(symbol.c_str(), "");
    EXPECT_EQ(VVSymbol(static_cast<const char*>(nullptr)), kVVSymEmpty);
}

TEST(VVSymbolTest, EveryFormOfTextGivesTheGlobalEntry) {
    const VVSymbol fromCString("value");
    EXPECT_EQ(fromCString.base(), kVVSym_value.base());
    EXPECT_EQ(VVSymbol(VVString("value")).base(), kVVSym_value.base());
    EXPECT_EQ(VVSymbol(std::string_view("value")).base(), kVVSym_value.base());
    EXPECT_EQ(VVSymbol(42), VVSymbol("42"));
    EXPECT_EQ(VVSymbol(-7).string(), VVString("-7"));
    EXPECT_EQ(fromCString.getTableId(), gVVSymbolTable.getTableId());
    EXPECT_EQ(fromCString.view(), "value");
}

TEST(VVSymbolTest, EqualityAndHashFollowIdentity) {
    const VVSymbol a("some name");
    const VVSymbol b("some name");
    const VVSymbol c("some other name");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);
    // Five handles but three texts: a and b coincide, and so do the two for "value".
    std::unordered_set<VVSymbol> set{a, b, c, kVVSym_value, VVSymbol("value")};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(std::hash<VVSymbol>{}(a), std::hash<VVSymbol>{}(b));
    VVSymbol copy = c;
    copy = a;
    EXPECT_EQ(copy.base(), a.base());
}

TEST(VVSymbolTest, TextLivesAsLongAsTheProcess) {
    const char* text = VVSymbol("kept text").c_str(); // the handle is gone, the text stays
    // Adds 2000 other texts to the global table, so it has a chance to move or drop the kept one.
    for (int i = 0; i < 2000; ++i)
        VVSymbol{i + 100000};
    EXPECT_STREQ(text, "kept text");
    EXPECT_EQ(VVSymbol("kept text").c_str(), text);
}

} // namespace
