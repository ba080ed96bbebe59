#include "platform/CodePage.h"

#include <gtest/gtest.h>

using platform::fromCodePage;
using platform::toCodePage;

struct CodePageCase {
    const wchar_t* wide;
    unsigned codePage;
    const char* bytes;   // what the wide text becomes
    const wchar_t* back; // and what those bytes read back as
};

std::ostream& operator<<(std::ostream& out, const CodePageCase& c) {
    return out << "cp" << c.codePage << " " << c.bytes;
}

class CodePageRoundTrip : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageRoundTrip, ConvertsBothWays) {
    const CodePageCase& c = GetParam();
    EXPECT_EQ(toCodePage(c.wide, c.codePage), c.bytes);
    EXPECT_EQ(fromCodePage(c.bytes, c.codePage), c.back);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageRoundTrip,
    testing::Values(
        // Cyrillic in 1251 round-trips; in 1252 it has no place and becomes the default character.
        CodePageCase{L"\x0414\x0430\x0442\x0447\x0438\x043A", 1251, "\xC4\xE0\xF2\xF7\xE8\xEA",
                     L"\x0414\x0430\x0442\x0447\x0438\x043A"},
        CodePageCase{L"\x0414\x0430", 1252, "??", L"??"},
        // Latin-1 letters in 1252, and in 1251 where it lacks them.
        CodePageCase{L"Gr\x00FC\x00DF", 1252, "Gr\xFC\xDF", L"Gr\x00FC\x00DF"},
        CodePageCase{L"Gr\x00FC\x00DF", 1251, "Gr??", L"Gr??"},
        // The euro sign is in both pages; a CJK character in neither.
        CodePageCase{L"\x20AC", 1252, "\x80", L"\x20AC"}, CodePageCase{L"\x20AC", 1251, "\x88", L"\x20AC"},
        CodePageCase{L"a\x4E2D"
                     L"b",
                     1251, "a?b", L"a?b"},
        CodePageCase{L"a\x4E2D"
                     L"b",
                     1252, "a?b", L"a?b"}));

TEST(CodePage, WideTextEndsAtEmbeddedNul) {
    const std::wstring withNul(L"Tag\0Rest", 8);
    EXPECT_EQ(toCodePage(withNul, 1251), "Tag");
    EXPECT_EQ(toCodePage(withNul, 1252), "Tag");
}

TEST(CodePage, AnsiPageFollowsTheLocale) {
    const char* lang = std::getenv("LC_ALL");
    const std::string name = lang ? lang : "";
    if (name.rfind("ru", 0) == 0) {
        EXPECT_EQ(platform::ansiCodePage(), 1251u);
    } else if (name.rfind("en", 0) == 0 || name.rfind("de", 0) == 0) {
        EXPECT_EQ(platform::ansiCodePage(), 1252u);
    }
}
