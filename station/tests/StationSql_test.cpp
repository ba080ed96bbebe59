/*
 * Checks how SQL Server command text is translated into SQLite's dialect, and how SQLite's error
 * messages are put back into SQL Server's words. Each test runs a table of cases through one
 * function (translateSql, likeToGlob or serverMessage) and compares the text. Refusals are checked
 * by the exact message of the DataError that is thrown. A failing case is reported with its input,
 * converted to ANSI text.
 */
#include "station/StationSql.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace station {
namespace {

// A LIKE whose pattern has a wildcard becomes a GLOB on the upper-cased, right-trimmed column,
// with the pattern translated as likeToGlob does. A LIKE without a wildcard, such as 'a''b',
// becomes an equality with the upper-cased literal 'A''B'. A name holding # or written in brackets
// is double-quoted. A -- comment is dropped, so its apostrophe opens no string. Quoted strings and
// double-quoted names pass unchanged.
TEST(StationSql, RewritesWhatSqlServerReadsDifferently) {
    struct Case {
        std::wstring tsql, sqlite;
    };
    const Case cases[] = {
        {L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (name LIKE 'CC%') and (name LIKE '%R')",
         L"SELECT RTRIM(name), dbid FROM sysdatabases WHERE (+upper(rtrim(name)) GLOB 'CC*') and "
         L"(+upper(rtrim(name)) GLOB '*R')"},
        {L"Select ARCHIVNAME from PDE#ARCHIVES", L"Select ARCHIVNAME from \"PDE#ARCHIVES\""},
        {L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'a''b'",
         L"select VARNAME, COMMENTS from \"PDE#TAGs\" WHERE  upper(rtrim(ARCNAME)) = 'A''B'"},
        // Bracketed single characters are no wildcards: still one name, looked up by equality.
        {L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'a[_]b[%][[]'",
         L"select VARNAME, COMMENTS from \"PDE#TAGs\" WHERE  upper(rtrim(ARCNAME)) = 'A_B%['"},
        {L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'a[bc]'",
         L"select VARNAME, COMMENTS from \"PDE#TAGs\" WHERE  +upper(rtrim(ARCNAME)) GLOB 'A[BC]'"},
        {L"select x from [my table] where y not like N'z' -- it's a comment",
         L"select x from \"my table\" where +upper(rtrim(y)) not GLOB 'Z'  "},
        {L"select 'it''s', \"q\"\"q\" from t", L"select 'it''s', \"q\"\"q\" from t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateSql(c.tsql), c.sqlite) << platform::toAnsi(c.tsql);
}

// % becomes * and _ becomes ?. A literal * or ? is bracketed so GLOB reads it as itself, and a
// trailing [ that opens no class becomes [[]. Letters are upper-cased to match the upper-cased
// column; a letter outside ASCII that is already upper case passes as it is.
TEST(StationSql, LikePatternsBecomeGlobPatterns) {
    struct Case {
        std::wstring like, glob;
    };
    const Case cases[] = {
        {L"CC%", L"CC*"},     {L"a_b", L"A?B"},       {L"100[%]", L"100[%]"},   {L"a[_]b", L"A[_]B"},
        {L"[[]x]", L"[[]X]"}, {L"[a-c]x", L"[A-C]X"}, {L"[^a]", L"[^A]"},       {L"*?", L"[*][?]"},
        {L"x[", L"X[[]"},     {L"]", L"]"},           {L"\u0416k", L"\u0416K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(likeToGlob(c.like), c.glob) << platform::toAnsi(c.like);
}

// Unclosed quotes and brackets fail in SQL Server's words and quote the rest of the text. LIKE
// forms that the translation cannot express fail with a message naming the form.
TEST(StationSql, RefusesWhatItCannotTranslate) {
    struct Case {
        std::wstring tsql;
        std::string error;
    };
    const Case cases[] = {
        {L"select x from t where y like 'ab", "Unclosed quotation mark after the character string 'ab'"},
        {L"select [x from t", "Unclosed quotation mark after the character string 'x from t'"},
        {L"select x from t where rtrim(y) like 'a'",
         "The stand-in station does not support LIKE after anything but a column name"},
        {L"select x from t where y like z",
         "The stand-in station does not support LIKE with a pattern that is not a quoted literal"},
        {L"select x from t where y like 'a!%' escape '!'",
         "The stand-in station does not support LIKE ... ESCAPE"},
    };
    for (const Case& c : cases) {
        try {
            translateSql(c.tsql);
            // ADD_FAILURE lets the loop go on to the remaining cases.
            ADD_FAILURE() << "no error for " << platform::toAnsi(c.tsql);
        } catch (const datasources::DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Known SQLite messages take SQL Server's form with the name in single quotes; any other message,
// such as the disk error, passes unchanged.
TEST(StationSql, SqliteMessagesInSqlServersWords) {
    EXPECT_EQ(serverMessage("near \"b\": syntax error"), "Incorrect syntax near 'b'");
    EXPECT_EQ(serverMessage("no such table: PDE#TAGs"), "Invalid object name 'PDE#TAGs'");
    EXPECT_EQ(serverMessage("no such column: VARNAM"), "Invalid column name 'VARNAM'");
    EXPECT_EQ(serverMessage("disk I/O error"), "disk I/O error");
    // The wide overload keeps a non-ASCII column name intact.
    EXPECT_EQ(
        serverMessage(std::wstring(L"no such column: \u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435")),
        L"Invalid column name '\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435'");
}

} // namespace
} // namespace station
