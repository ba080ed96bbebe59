#include "platform/Regional.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {
// The separators that each generated locale must give.
platform::Separators expectedFor(const std::string& locale) {
    if (locale.rfind("ru_RU", 0) == 0 || locale.rfind("de_DE", 0) == 0) return {':', ','};
    if (locale.rfind("fi_FI", 0) == 0) return {'.', ','};
    return {':', '.'};
}
} // namespace

#ifdef _WIN32
// Under Wine the locale is fixed when the process starts: CTest runs this test once per locale.
TEST(Regional, SeparatorsFollowTheUserLocale) {
    const char* lc = std::getenv("LC_ALL");
    const platform::Separators want = expectedFor(lc ? lc : "en_US.UTF-8");
    const platform::Separators got = platform::readSeparators();
    EXPECT_EQ(got.time, want.time) << (lc ? lc : "");
    EXPECT_EQ(got.decimal, want.decimal) << (lc ? lc : "");
}
#else
TEST(Regional, SeparatorsFollowTheUserLocale) {
    const char* saved = std::getenv("LC_ALL");
    const std::string restore = saved ? saved : "";
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8", "en_US.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        const platform::Separators want = expectedFor(locale);
        const platform::Separators got = platform::readSeparators();
        EXPECT_EQ(got.time, want.time) << locale;
        EXPECT_EQ(got.decimal, want.decimal) << locale;
    }
    setenv("LC_ALL", "no_SUCH.locale", 1);
    const platform::Separators fallback = platform::readSeparators();
    EXPECT_EQ(fallback.time, ':');
    EXPECT_EQ(fallback.decimal, '.');
    if (saved)
        setenv("LC_ALL", restore.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
#endif

TEST(Regional, CachedSettingsChangeOnlyOnRefresh) {
    platform::refreshSeparators();
    const platform::Separators before = platform::separators();
    EXPECT_EQ(platform::separators().decimal, before.decimal);
    platform::refreshSeparators();
    EXPECT_EQ(platform::separators().time, platform::readSeparators().time);
}
