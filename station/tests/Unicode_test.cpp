// Wide text to and from UTF-8 and UTF-16, as the station's files and ODBC take it.
#include "station/Unicode.h"

#include <gtest/gtest.h>

namespace station {
namespace {

TEST(Unicode, RoundTripsAndReplacesBrokenSequences) {
    const std::wstring text = L"A\u00e9\u0416\u20ac\U0001F600";
    EXPECT_EQ(toUtf8(text), "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(toUtf16(text), u"A\u00e9\u0416\u20ac\U0001F600");
    EXPECT_EQ(fromUtf16(toUtf16(text)), text);
    EXPECT_EQ(fromUtf8("a\xFF"
                       "b\xE2\x82"
                       "c\xC0\x80"),
              L"a\uFFFDb\uFFFDc\uFFFD\uFFFD");
    EXPECT_EQ(fromUtf16(u"x\xD800y"), L"x\uFFFDy");
}

} // namespace
} // namespace station
