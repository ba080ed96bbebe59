#include "platform/Regional.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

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

// The user's decimal separator made another while it lives, and put back after: on Windows in the
// user's settings (so the test runs alone, ISOLATED in platform/CMakeLists.txt: other programs would
// read it), natively through the locale that LC_ALL names.
class OtherDecimal {
  public:
#ifdef _WIN32
    OtherDecimal() {
        char value[8] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, value, sizeof value);
        saved_ = value;
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_ == "," ? "." : ",");
    }
    ~OtherDecimal() {
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_.c_str());
    }
#else
    OtherDecimal() {
        if (const char* value = std::getenv("LC_ALL")) saved_ = value;
        const bool comma = platform::readSeparators().decimal == ',';
        setenv("LC_ALL", comma ? "en_US.UTF-8" : "de_DE.UTF-8", 1);
    }
    ~OtherDecimal() {
        if (saved_)
            setenv("LC_ALL", saved_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
#endif
    OtherDecimal(const OtherDecimal&) = delete;
    OtherDecimal& operator=(const OtherDecimal&) = delete;

  private:
#ifdef _WIN32
    std::string saved_;
#else
    std::optional<std::string> saved_;
#endif
};

TEST(Regional, CachedSettingsChangeOnlyOnRefresh) {
    platform::refreshSeparators();
    const platform::Separators before = platform::separators();
    {
        const OtherDecimal changed;
        const char now = platform::readSeparators().decimal;
        ASSERT_NE(now, before.decimal) << "the setting did not change";
        EXPECT_EQ(platform::separators().decimal, before.decimal) << "the cache read the system again";
        platform::refreshSeparators();
        EXPECT_EQ(platform::separators().decimal, now) << "a refresh kept the setting of before";
    }
    platform::refreshSeparators();
    EXPECT_EQ(platform::separators().decimal, before.decimal);
}
