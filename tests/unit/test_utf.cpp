// UTF-8 <-> UTF-16: what survives the trip to the system and back, and what a byte string that
// is no text turns into.
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// Texts that are UTF-8: both directions, exactly.
TEST(Utf, WellFormedTextsConvertBothWays) {
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII with a zero inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"Latin", "C:\\Users\\Zoë Müller", u"C:\\Users\\Zo\u00EB M\u00FCller"},
        {"Japanese whose code page 932 form ends in 0x5C", "表ソ", u"\u8868\u30BD"},
        {"half-width katakana", "ﾌﾟﾛﾊﾟﾃｨ", u"\uFF8C\uFF9F\uFF9B\uFF8A\uFF9F\uFF83\uFF68"},
        {"Korean and Chinese", "한국어 简体", u"\uD55C\uAD6D\uC5B4 \u7B80\u4F53"},
        {"beyond the basic plane", "😀𝄞", u"\U0001F600\U0001D11E"},
        {"the edges of each length",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
         "\xF4\x8F\xBF\xBF",
         u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::Utf8ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(qm::Utf16ToUtf8(c.utf16), c.utf8) << c.what;
    }
}

// Byte strings that are no UTF-8: one U+FFFD per maximal piece that could have begun a
// character, and never some other character.
TEST(Utf, InvalidBytesBecomeReplacementCharacters) {
    const Case cases[] = {
        {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a character cut at the end", "abc\xE8\xA1", u"abc\uFFFD"},
        {"a lead byte alone before ASCII", "\xE8z", u"\uFFFDz"},
        {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that never occur", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"a cut four-byte form before ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"a pair spelled as two halves", "\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::Utf8ToUtf16(c.utf8), c.utf16) << c.what;
    }
}

// Windows accepts names that are not well-formed UTF-16; they must reach the system again
// exactly as they came.
TEST(Utf, UnpairedSurrogatesSurviveTheTrip) {
    const std::u16string names[] = {
        std::u16string(u"a\xD800z"),
        std::u16string(u"\xDC00"),
        std::u16string(u"\xDBFF\xD800\xDC00"), // a lone lead, then a pair
        std::u16string(u"x\xDFFF\xD83D"),
    };
    for (const std::u16string& name : names) {
        const std::string narrow = qm::Utf16ToUtf8(name);
        EXPECT_EQ(qm::Utf8ToUtf16(narrow), name);
        EXPECT_EQ(narrow.find('\\'), std::string::npos);
    }
    EXPECT_EQ(qm::Utf16ToUtf8(std::u16string(u"a\xD800z")), "a\xED\xA0\x80z");
}

} // namespace
