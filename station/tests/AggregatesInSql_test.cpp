// The archive provider computes the plain aggregates of long periods in SQL, over the values' real
// column. These tests hold it to the aggregates of the streamed values, bit for bit, and check that an
// older station without the column gets it, exactly.
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "platform/tests/CivilTimes.h"
#include "station/Builder.h"
#include "station/Db.h"
#include "station/ExactReal.h"
#include "station/Fixture.h"
#include "station/Odbc.h"
#include "station/RuntimeTables.h"
#include "station/Unicode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace station {
namespace {

using datasources::CommandType;
using platform::SysTime;
using platform::testing::utc;
using runtime::Vals;

const SysTime kT0 = utc(2008, 11, 5, 7, 0, 0);
const wchar_t* const kProject = L"CC_Sums_R";
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::bit_cast<double>(0x7FF8000000000123ULL);

FixtureValue at(std::int64_t ms, std::optional<double> value) {
    return {kT0 + platform::Milliseconds{ms}, value};
}

// Periods of 10 s from kT0, each with a case the aggregates must get right. The values are multiples
// of 1/4, so that every sum is exact in any order.
std::vector<FixtureValue> series() {
    return {
        at(0, 2.0),
        at(2500, std::nullopt),
        at(5000, -0.0),
        at(7500, 0.0),
        at(9999, -1.25), // on the bound
        at(10000, -0.0),
        at(15000, 0.0),                           // equal minimum and maximum
        /* 20 s: none */ at(31000, std::nullopt), // Null alone
        at(45000, 7.5),                           // one value
        at(50000, 1.0),
        at(52000, kNaN),
        at(54000, 3.0), // a NaN
        at(61000, kInf),
        at(62000, 1.0), // infinity
        at(70000, 1e300),
        at(71000, 1e300),  // a sum past the largest double
        at(85000, 1e-300), // a mean too small for the text
        at(90000, 4.0),
        at(95000, 8.0),
        at(96000, 100.0), // at and past the window's end
    };
}

FixtureStation sumsStation(std::vector<FixtureValue> values) {
    return {.projects = {{kProject, {{L"Agg", {{L"Series", std::nullopt, std::move(values)}}}}}}};
}

std::string runtimeFile(const TempStation& station) {
    return station.stationPath() + "/" + toUtf8(kProject) + ".sqlite";
}

// The station's values in a plain table of the written columns and realColumn (SQL, or nothing).
void replaceValues(const TempStation& station, const std::string& realColumn = {}) {
    auto db = openDb(runtimeFile(station));
    db->exec("CREATE TABLE replaced AS SELECT " + Vals::written() +
             (realColumn.empty() ? "" : ", " + realColumn + " AS " + Vals::real) + " FROM " + Vals::table);
    db->exec(std::string("DROP TABLE ") + Vals::table);
    db->exec(std::string("ALTER TABLE replaced RENAME TO ") + Vals::table);
}

// The station as it was before its values had a real column.
void dropRealColumn(const TempStation& station) {
    replaceValues(station);
}

std::optional<std::uint64_t> bitsOf(std::optional<double> v) {
    return v ? std::optional(std::bit_cast<std::uint64_t>(*v)) : std::nullopt;
}

struct Result {
    std::int64_t period;
    SysTime start;
    std::optional<std::uint64_t> bits; // the value's, so that -0 and NaN compare exactly
    friend bool operator==(const Result&, const Result&) = default;
};

std::vector<Result> aggregates(const std::wstring& command) {
    datasources::Connection connection("ADOConnection_Sums", nullptr, datasources::CursorLocation::Server);
    connection.setConnectionString(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=" +
                                   std::wstring(kProject) + L";");
    std::vector<Result> out;
    const auto data = connection.execute(command, CommandType::Unknown);
    for (; !data->atEnd(); data->moveNext()) {
        const datasources::Variant value = data->field(2);
        out.push_back({data->field(0).signedValue(),
                       platform::fromDayCount<SysTime>(data->field(1).realValue()),
                       bitsOf(value.isNull() ? std::nullopt : std::optional(value.realValue()))});
    }
    return out;
}

const wchar_t* const kWindows[] = {
    L"2008-11-05 07:00:00.000,2008-11-05 07:01:35.000", // the last period short, a value on its end
    L"2008-11-05 07:00:03.000,2008-11-05 07:01:30.000", // periods off the values' seconds
    L"2008-11-05 07:00:00.000,2008-11-05 07:00:00.000", // one instant
    L"2008-11-05 07:00:05.000,2008-11-05 07:00:00.000", // the end before the begin
};

std::vector<std::wstring> commands(int seconds) {
    std::vector<std::wstring> out;
    for (const wchar_t* window : kWindows)
        for (int aggregate = 1; aggregate <= 7; ++aggregate)
            out.push_back(L"TAG:R,'Agg\\Series'," + std::wstring(window) + L",'TIMESTEP=" +
                          std::to_wstring(seconds) + L"," + std::to_wstring(aggregate) + L"'");
    return out;
}

TEST(AggregatesInSql, EqualThoseOfTheStreamedValues) {
    std::vector<std::vector<Result>> inSql, streamed;
    for (int seconds : {10, 60}) {
        for (const std::wstring& command : commands(seconds)) {
            TempStation station(sumsStation(series()));
            inSql.push_back(aggregates(command));
            dropRealColumn(station);
            streamed.push_back(aggregates(command));
            EXPECT_EQ(inSql.back(), streamed.back()) << toUtf8(command);
        }
    }
    // The cases are there: the NaN's period (the mean of the first window's periods of 10 s) and an
    // empty window.
    ASSERT_GE(inSql[4].size(), 4u);
    EXPECT_EQ(inSql[4][3].period, 6);
    EXPECT_TRUE(std::isnan(std::bit_cast<double>(*inSql[4][3].bits)));
    EXPECT_TRUE(inSql[21].empty());
}

// A station whose real column says otherwise than its bit patterns shows where each answer comes from.
TEST(AggregatesInSql, OnlyPlainAggregatesOfPeriodsOfTenSecondsOrMoreComeFromTheRealColumn) {
    TempStation station(sumsStation({at(0, 1.0), at(1000, 2.0), at(60000, 3.0)}));
    replaceValues(station, std::string("10 * ") + Vals::real);
    const struct {
        const wchar_t* argument;
        double first; // the first period's result
    } cases[] = {
        {L"'TIMESTEP=10,6'", 30.0}, {L"'TIMESTEP=60,5'", 20.0},
        {L"'TIMESTEP=10,3'", 1.0}, // the minimum's own bit pattern
        {L"'TIMESTEP=9,6'", 3.0},   {L"'TIMESTEP=60,262'", 6.0},
    };
    for (const auto& c : cases) {
        const auto rows = aggregates(L"TAG:R,'Agg\\Series',2008-11-05 07:00:00.000,2008-11-05 07:01:00.000," +
                                     std::wstring(c.argument));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(std::bit_cast<double>(*rows[0].bits), c.first) << toUtf8(c.argument);
    }
}

// Every bit pattern's real, written by SQLite and read back as exact text, is the double itself: on a
// new station and on an older one that the builder brings up to date.
TEST(AggregatesInSql, TheRealColumnHoldsEachValueExactly) {
    std::vector<FixtureValue> values;
    const std::uint64_t edges[] = {0,
                                   0x8000000000000000,
                                   1,
                                   0x000FFFFFFFFFFFFF,
                                   0x0010000000000000,
                                   0x7FEFFFFFFFFFFFFF,
                                   0xFFEFFFFFFFFFFFFF,
                                   0x7FF0000000000000,
                                   0xFFF0000000000000,
                                   0x7FF8000000000000,
                                   0xFFF0000000000001,
                                   std::bit_cast<std::uint64_t>(0.1)};
    for (std::uint64_t bits : edges)
        values.push_back(at(static_cast<std::int64_t>(values.size()), std::bit_cast<double>(bits)));
    std::mt19937_64 random(20261213);
    while (values.size() < 20000)
        values.push_back(at(static_cast<std::int64_t>(values.size()), std::bit_cast<double>(random())));

    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "brought up to date" : "new");
        TempStation station(sumsStation(values));
        if (older) {
            dropRealColumn(station);
            Builder(station.stationPath(), toUtf8(kProject)).commit();
        }
        odbc::Connection db(odbc::sqliteConnectionString(runtimeFile(station), true));
        odbc::Statement q(db);
        q.execute(fromUtf8(std::string("SELECT ") + Vals::value + ", " + sqlExactText(Vals::real) + " FROM " +
                           Vals::table + " ORDER BY " + Vals::time));
        int rows = 0, mismatches = 0;
        for (SQLRETURN r; (r = SQLFetch(q.handle())) != SQL_NO_DATA; ++rows) {
            q.check(r, "SQLFetch");
            SQLBIGINT bits = 0;
            char text[64] = {};
            SQLLEN indicator = 0;
            q.check(SQLGetData(q.handle(), 1, SQL_C_SBIGINT, &bits, 0, &indicator), "SQLGetData");
            q.check(SQLGetData(q.handle(), 2, SQL_C_CHAR, text, sizeof text, &indicator), "SQLGetData");
            const double d = std::bit_cast<double>(bits);
            // What the text cannot carry: NaN, the infinities, and sizes below 1e-280.
            const std::optional<double> expected =
                d != d || std::abs(d) == kInf || (d != 0 && std::abs(d) < 1e-280)
                    ? std::nullopt
                    : std::optional(d == 0 ? 0.0 : d);
            const std::optional<double> got = realFromExactText(text);
            if (bitsOf(got) != bitsOf(expected) && ++mismatches <= 5)
                ADD_FAILURE() << std::hex << bits << ": " << text;
        }
        EXPECT_EQ(rows, 20000);
        EXPECT_EQ(mismatches, 0);
    }
}

} // namespace
} // namespace station
