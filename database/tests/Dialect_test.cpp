// The statements of each dialect as texts. SQL Server cannot run here: its texts are held to what
// Microsoft's documentation says (the table value constructor takes at most 1000 rows in an INSERT,
// error 10738; ISO 8601's yyyy-mm-ddThh:mi:ss.mmm is read the same under every SET DATEFORMAT and
// LANGUAGE; CONVERT style 121 writes yyyy-mm-dd hh:mi:ss.mmm; float is float(53), without NaN or
// infinity).
#include <gtest/gtest.h>

#include "database/Dialect.h"
#include "database/Odbc.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace database {
namespace {

using platform::SysTime;

// A day boundary plus 7 h and 5 ms: the nonzero milliseconds show that each dialect writes all
// three fraction digits ("005"), not a trimmed or rounded second.
const SysTime kAt{std::chrono::sys_days{std::chrono::year{2026} / 12 / 1}.time_since_epoch() +
                  std::chrono::hours{7} + std::chrono::milliseconds{5}};

// Only the two exact DBMS names are recognised: matching is case-sensitive, so "postgresql" is
// refused, and the empty string gives no dialect either.
TEST(Dialect, IsKnownByTheDbmsNameAndNoOther) {
    EXPECT_EQ(dialectOf("PostgreSQL"), Dialect::PostgreSql);
    EXPECT_EQ(dialectOf("Microsoft SQL Server"), Dialect::SqlServer);
    for (const char* other : {"SQLite", "MySQL", "Oracle", "postgresql", "ACCESS", ""})
        EXPECT_EQ(dialectOf(other), std::nullopt) << other;
}

TEST(Dialect, WritesTimesAndNumbersAsEachDatabaseReadsThem) {
    const Statements pg = statementsFor(Dialect::PostgreSql), ms = statementsFor(Dialect::SqlServer);
    // The PostgreSQL literal carries a +00 offset, so a timestamptz column reads it as UTC; the
    // SQL Server literal uses the T form with no offset.
    EXPECT_EQ(pg.time(kAt), "'2026-12-01 07:00:00.005+00'");
    EXPECT_EQ(ms.time(kAt), "'2026-12-01T07:00:00.005'");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case is one value and quality in, and the row text each dialect must produce for tag 7
    // at kAt; a null ms means SQL Server must refuse the value.
    const struct {
        std::optional<double> value;
        std::optional<std::int64_t> quality;
        const char* pg;
        const char* ms; // nullptr: refused
    } cases[] = {
        {0.1, 128, "(7,'2026-12-01 07:00:00.005+00',1e-01,128)", "(7,'2026-12-01T07:00:00.005',1e-01,128)"},
        {std::nullopt, std::nullopt, "(7,'2026-12-01 07:00:00.005+00',NULL,NULL)",
         "(7,'2026-12-01T07:00:00.005',NULL,NULL)"},
        {-0.0, -1, "(7,'2026-12-01 07:00:00.005+00',-0e+00,-1)", "(7,'2026-12-01T07:00:00.005',-0e+00,-1)"},
        // Scientific always: SQL Server reads 123456789012345664 without an exponent as a decimal.
        {1.2345678901234567e17, 0, "(7,'2026-12-01 07:00:00.005+00',1.2345678901234566e+17,0)",
         "(7,'2026-12-01T07:00:00.005',1.2345678901234566e+17,0)"},
        {nan, 0, "(7,'2026-12-01 07:00:00.005+00','NaN',0)", nullptr},
        {-inf, 0, "(7,'2026-12-01 07:00:00.005+00','-Infinity',0)", nullptr},
    };
    // Both dialects write doubles in shortest round-trip scientific form: 0.1 becomes 1e-01, and
    // -0.0 keeps its sign as -0e+00.
    for (const auto& c : cases) {
        std::string text;
        pg.appendRow(text, 7, kAt, c.value, c.quality);
        EXPECT_EQ(text, c.pg);
        // appendRow appends to the string it is given, so without this clear the SQL Server row
        // would follow the PostgreSQL one.
        text.clear();
        if (c.ms) {
            ms.appendRow(text, 7, kAt, c.value, c.quality);
            EXPECT_EQ(text, c.ms);
        } else {
            // NaN and -infinity have no SQL Server float value, so appendRow throws there, while
            // PostgreSQL takes them as the quoted words 'NaN' and '-Infinity'.
            EXPECT_THROW(ms.appendRow(text, 7, kAt, c.value, c.quality), std::runtime_error);
        }
    }
    EXPECT_LE(kRowsPerInsert, 1000); // SQL Server's limit of row value expressions in one INSERT
}

TEST(Dialect, BatchesAreArraysForPostgreSqlAndValuesListsForSqlServer) {
    const Statements pg = statementsFor(Dialect::PostgreSql), ms = statementsFor(Dialect::SqlServer);
    // Both builders insert for tag 7; the same two rows go into each, so only the shape of the
    // statement differs.
    BatchBuilder arrays(pg, 7), values(ms, 7);
    for (BatchBuilder* b : {&arrays, &values}) {
        b->add(kAt, 0.5, 192);
        b->add(kAt, std::nullopt, std::nullopt);
    }
    // The NaN row goes only to the PostgreSQL builder because the SQL Server one would refuse it;
    // that is why this batch has three rows and the other two.
    arrays.add(kAt, std::numeric_limits<double>::quiet_NaN(), 0);
    // take hands over the collected rows and leaves the builder empty, which the check on rows()
    // below confirms.
    const Batch a = arrays.take();
    EXPECT_EQ(a.rows, 3);
    EXPECT_EQ(a.sql, "INSERT INTO tarvello_values (tag_id, utc, value, quality) SELECT 7, t, v, q FROM "
                     "unnest(?::timestamptz[], ?::float8[], ?::bigint[]) AS u(t, v, q)");
    // One array parameter per column: the times are quoted inside the array literal because they
    // contain spaces, while NULL and NaN stand unquoted as array elements.
    EXPECT_EQ(a.parameters,
              (std::vector<std::string>{"{\"2026-12-01 07:00:00.005+00\",\"2026-12-01 07:00:00.005+00\","
                                        "\"2026-12-01 07:00:00.005+00\"}",
                                        "{5e-01,NULL,NaN}", "{192,NULL,0}"}));
    EXPECT_EQ(arrays.rows(), 0);
    const Batch v = values.take();
    EXPECT_EQ(v.rows, 2);
    // The SQL Server batch writes every value into its VALUES list, so it binds no parameters.
    EXPECT_TRUE(v.parameters.empty());
    EXPECT_EQ(v.sql, "INSERT INTO tarvello_values (tag_id, utc, value, quality) VALUES "
                     "(7,'2026-12-01T07:00:00.005',5e-01,192),(7,'2026-12-01T07:00:00.005',NULL,NULL)");
    // values was emptied by take above, so exactly kRowsPerInsert rows are in it when full() is
    // checked.
    for (int i = 0; i < kRowsPerInsert; ++i)
        values.add(kAt, 1.0, 0);
    EXPECT_TRUE(values.full()); // SQL Server's 1000 rows
}

TEST(Dialect, SqlServerStatementsAreThoseItsDocumentationDescribes) {
    const Statements ms = statementsFor(Dialect::SqlServer);
    // A day after kAt, used as the new state in updateState and as the exclusive upper bound of
    // deleteValues.
    const SysTime later = kAt + std::chrono::hours{24};
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {ms.session.at(0), "SET XACT_ABORT ON"},
        {ms.create(kTagsTable).at(0),
         "CREATE TABLE tarvello_tags (tag_id integer NOT NULL PRIMARY KEY, server nvarchar(200) NOT NULL, "
         "project nvarchar(200) NOT NULL, archive nvarchar(200) NOT NULL, tag nvarchar(200) NOT NULL, "
         "comment "
         "nvarchar(max) NULL, CONSTRAINT tarvello_tags_names UNIQUE (server, project, archive, tag))"},
        {ms.create(kValuesTable).at(0), "CREATE TABLE tarvello_values (tag_id integer NOT NULL, utc "
                                        "datetime2(3) NOT NULL, value float NULL, quality bigint NULL)"},
        {ms.create(kValuesTable).at(1),
         "CREATE INDEX tarvello_values_tag_utc ON tarvello_values (tag_id, utc)"},
        {ms.create(kStateTable).at(0), "CREATE TABLE tarvello_state (tag_id integer NOT NULL PRIMARY KEY, "
                                       "exported_to datetime2(3) NOT NULL)"},
        {ms.columns, "SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = "
                     "SCHEMA_NAME() AND TABLE_NAME IN ('tarvello_tags', 'tarvello_values', 'tarvello_state') "
                     "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        {ms.readState, "SELECT CONVERT(varchar(23), exported_to, 121) FROM tarvello_state WHERE tag_id = ?"},
        {ms.lockTag(3), "UPDATE tarvello_tags SET tag_id = tag_id WHERE tag_id = 3"},
        {ms.insertState(3, kAt), "INSERT INTO tarvello_state (tag_id, exported_to) VALUES (3, "
                                 "'2026-12-01T07:00:00.005')"},
        {ms.updateState(3, kAt, later), "UPDATE tarvello_state SET exported_to = '2026-12-02T07:00:00.005' "
                                        "WHERE tag_id = 3 AND exported_to = '2026-12-01T07:00:00.005'"},
        {ms.deleteValues(3, kAt, later), "DELETE FROM tarvello_values WHERE tag_id = 3 AND utc >= "
                                         "'2026-12-01T07:00:00.005' AND utc < '2026-12-02T07:00:00.005'"},
    };
    // updateState changes the state only WHERE it still holds the old time, and deleteValues
    // removes the half-open range from kAt up to but excluding later.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
    // The unique key's four names fit SQL Server's 1700 bytes of a nonclustered index key.
    EXPECT_LE(4 * 200 * 2, 1700);
    // Station texts only as parameters: each statement that carries them has its markers.
    for (const std::string* s : {&ms.findTag, &ms.insertTag, &ms.updateComment})
        EXPECT_NE(s->find('?'), std::string::npos) << *s;
}

TEST(Dialect, ReadsBackTheTimesThatEachDatabaseWrites) {
    // Style 121 and the to_char output have the same layout, so one parser reads both.
    EXPECT_EQ(parseTime("2026-12-01 07:00:00.005"), kAt); // PostgreSQL's to_char and SQL Server's style 121
    // Without a fraction the time falls on the whole second: 07:00:00.000, which is 5 ms before
    // kAt.
    EXPECT_EQ(parseTime("2026-12-01 07:00:00"), kAt - std::chrono::milliseconds{5});
    EXPECT_EQ(parseTime("01.12.2026 07:00"), std::nullopt);
}

// Each case lists the secrets a connection string holds: key names match in any case and with
// spaces around them.
TEST(ConnectionSecrets, AreFoundInEachFormOfTheConnectionString) {
    const struct {
        const char* connection;
        std::vector<std::string> secrets;
    } cases[] = {
        {"Driver={PostgreSQL Unicode};Server=central;Database=plant;Uid=u;Pwd=s3cret", {"s3cret"}},
        {"DSN=plant;UID=u;PWD={a;b}}c};Database=x", {"{a;b}}c}", "a;b}c"}},
        {"Driver={ODBC Driver 18 for SQL Server};Server=central;Password = pa=ss ;Encrypt=yes", {"pa=ss "}},
        {"Driver={ODBC Driver 18 for SQL Server};Server=central;Trusted_Connection=yes", {}},
        {"DSN=plant;Pwd=", {}},
    };
    // A braced value yields both its raw form {a;b}}c} and its unescaped form a;b}c, since "}}"
    // stands for one "}"; "Password = pa=ss " keeps its "=" and its trailing space; an empty Pwd
    // gives no secret.
    for (const auto& c : cases)
        EXPECT_EQ(secretsOf(c.connection), c.secrets) << c.connection;
    // withoutSecrets masks every form of the secret that occurs in the text, here the unescaped
    // and the braced one.
    EXPECT_EQ(withoutSecrets("login failed for a;b}c and {a;b}}c}", secretsOf("PWD={a;b}}c}")),
              "login failed for *** and ***");
    EXPECT_TRUE(hasKey("DSN=plant; PROTOCOL =7.4-2", "Protocol"));
    // "Protocol" inside a braced Pwd value is part of that value, not a key.
    EXPECT_FALSE(hasKey("DSN=plant;Pwd={Protocol=7.4}", "Protocol"));
}

} // namespace
} // namespace database
