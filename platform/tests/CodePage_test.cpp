#include "platform/CodePage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>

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

#ifdef _WIN32
// The ANSI code page of a locale the tests use; 0 for any other.
unsigned pageOf(const std::string& locale) {
    if (locale.rfind("ru_RU", 0) == 0) return 1251;
    for (const char* western : {"en_US", "de_DE", "fi_FI"})
        if (locale.rfind(western, 0) == 0) return 1252;
    return 0;
}

// Under Wine the code page is fixed when the process starts: CTest runs this test once per locale.
TEST(CodePage, AnsiPageFollowsTheLocale) {
    const char* lc = std::getenv("LC_ALL");
    const unsigned want = pageOf(lc ? lc : "");
    if (want == 0) GTEST_SKIP() << "runs once per locale, with LC_ALL naming it";
    EXPECT_EQ(platform::ansiCodePage(), want) << lc;
}
#else
// The variables that name the locale, put back as they were at the end.
class LocaleVariables {
  public:
    LocaleVariables() {
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            if (const char* value = std::getenv(kNames[i])) saved_[i] = value;
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            set(kNames[i], saved_[i]);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved_[std::size(kNames)];
};

TEST(CodePage, AnsiPageFollowsTheLocale) {
    const LocaleVariables restore;
    const struct {
        std::optional<std::string> all, ctype, lang;
        unsigned page;
    } cases[] = {
        {"ru_RU.UTF-8", std::nullopt, std::nullopt, 1251},
        {"de_DE.UTF-8", std::nullopt, std::nullopt, 1252},
        {"fi_FI.UTF-8", std::nullopt, std::nullopt, 1252},
        {"en_US.UTF-8", std::nullopt, "ru_RU.UTF-8", 1252}, // LC_ALL before LANG
        {"", "uk_UA.UTF-8", "en_US.UTF-8", 1251},           // an empty variable names nothing
        {std::nullopt, std::nullopt, "ru_RU.UTF-8", 1251},
        {std::nullopt, std::nullopt, std::nullopt, 1252},
    };
    for (const auto& c : cases) {
        LocaleVariables::set("LC_ALL", c.all);
        LocaleVariables::set("LC_CTYPE", c.ctype);
        LocaleVariables::set("LANG", c.lang);
        EXPECT_EQ(platform::ansiCodePage(), c.page)
            << c.all.value_or("-") << " " << c.ctype.value_or("-") << " " << c.lang.value_or("-");
    }
}
#endif
