// TarvelloExport --db on stand-in stations, in this process, into the tests' own PostgreSQL: the values
// against the station's, value by value; plain runs repeated; incremental runs one after another, in
// pieces; a changed comment; a failure in the middle and the run after it; a database that cannot be
// reached or refuses the password; the options that do not go with --db.
#include <gtest/gtest.h>

#include "console/CommandLine.h"
#include "console/ConsoleRun.h"
#include "console/tests/FakeConsole.h"
#include "database/tests/TestDatabaseName.h"
#include "export/tests/ExportHarness.h"
#include "platform/tests/CivilTimes.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"

#include <fstream>
#include <sstream>

namespace console {
namespace {

using database::testing::StoredValue;
using platform::SysTime;
using platform::testing::local;
using platform::testing::utc;
using testing::FakeConsole;

// A value a minute from 07:00 UTC (10:00 three hours east), a few milliseconds past, now and then Null,
// with two quality codes.
const SysTime kStart = utc(2008, 11, 5, 7);
std::vector<station::FixtureValue> minutes(int count, int every = 1) {
    std::vector<station::FixtureValue> values;
    for (int i = 0; i < count; ++i) {
        const std::optional<double> value = i % 7 == 3 ? std::nullopt : std::optional(i * 0.1 - 3);
        values.push_back({kStart + std::chrono::minutes{i * every} + std::chrono::milliseconds{i * 37 % 1000},
                          value, i % 5 == 0 ? 0x1C : 0x80});
    }
    return values;
}

station::FixtureStation plant(const std::vector<station::FixtureValue>& t1, std::wstring comment = L"c") {
    return {
        .databases = {L"master"},
        .projects = {{L"CC_A_1R", {{L"Arc", {{L"T1", comment, t1}, {L"T2", std::nullopt, minutes(3)}}}}}}};
}

// The stored values that the station's values of tag id over [from, to) are.
std::vector<StoredValue> expected(const std::vector<station::FixtureValue>& values, std::int64_t id,
                                  SysTime from = SysTime::min(), SysTime to = SysTime::max()) {
    std::vector<StoredValue> result;
    for (const auto& v : values)
        if (v.time >= from && v.time < to)
            result.push_back({id, platform::isoText(v.time), v.value, v.quality});
    return result;
}

std::vector<StoredValue> ofTag(const std::vector<StoredValue>& values, std::int64_t id) {
    std::vector<StoredValue> result;
    for (const auto& v : values)
        if (v.tagId == id) result.push_back(v);
    return result;
}

class DatabaseRun : public ::testing::Test {
  protected:
    int exportAt(std::vector<std::string> args, SysTime universalNow) {
        args.insert(args.end(), {"--db", db_});
        const auto& zone = exporting::testing::threeHoursEast();
        return run(args, console_, exporting::ZoneClock(zone).toLocal(universalNow), universalNow, zone);
    }
    int exportTo(std::vector<std::string> args) { return exportAt(std::move(args), utc(2008, 11, 5, 10)); }
    std::vector<StoredValue> stored() const { return database::testing::storedValues(db_); }
    std::string exportedTo(int id) const {
        const auto r = database::testing::rows(
            db_,
            "SELECT to_char(exported_to AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') FROM tarvello_state "
            "WHERE tag_id = " +
                std::to_string(id),
            1);
        return r.empty() ? "none" : *r[0][0];
    }

    std::string db_ = database::testing::freshDatabase();
    FakeConsole console_;
};

TEST_F(DatabaseRun, APlainRunStoresEachValueOfTheStationAndARepeatChangesNothing) {
    const auto t1 = minutes(181);
    station::TempStation station(plant(t1));
    for (int round = 0; round < 2; ++round) {
        console_ = {};
        ASSERT_EQ(exportTo({"--tag", "Arc", "--from", "2008-11-05 10:00", "--span", "1d"}), kDone)
            << console_.errText();
        EXPECT_EQ(console_.errText(), "");
        auto want = expected(t1, 1);
        const auto t2 = expected(minutes(3), 2);
        want.insert(want.end(), t2.begin(), t2.end());
        EXPECT_EQ(stored(), want);
    }
    // A window inside: its values replaced, the others left.
    console_ = {};
    ASSERT_EQ(exportTo({"--tag", "Arc\\T1", "--from", "2008-11-05 10:30", "--to", "2008-11-05 10:40"}),
              kDone);
    EXPECT_EQ(ofTag(stored(), 1), expected(t1, 1));
    const auto tags = database::testing::rows(
        db_, "SELECT tag_id, server, project, archive, tag, comment FROM tarvello_tags ORDER BY tag_id", 6);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], (std::vector<std::optional<std::string>>{"1", ".", "CC_A_1R", "Arc", "T1", "c"}));
    EXPECT_EQ(*tags[1][4], "T2");
    EXPECT_EQ(exportedTo(1), "none"); // plain runs leave the incremental state alone
}

TEST_F(DatabaseRun, IncrementalRunsHoldEveryValueOnceAcrossRunsAndPieces) {
    // Three and a half days of a value every ten minutes: each run's window is cut into day-long pieces.
    const auto t1 = minutes(504, 10);
    station::TempStation station(plant(t1));
    const SysTime runs[] = {utc(2008, 11, 6, 9, 7), utc(2008, 11, 6, 9, 20), utc(2008, 11, 8, 23, 59, 30),
                            utc(2008, 11, 9, 12)};
    for (const SysTime runStart : runs) {
        SCOPED_TRACE(platform::isoText(runStart));
        console_ = {};
        ASSERT_EQ(exportAt({"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05 10:00"}, runStart),
                  kDone)
            << console_.errText();
        const SysTime end = std::chrono::floor<std::chrono::seconds>(runStart - std::chrono::minutes{15});
        EXPECT_EQ(stored(), expected(t1, 1, kStart, end));
        EXPECT_EQ(exportedTo(1), platform::isoText(end));
    }
    // Once known, a tag needs no --from; a lag of its own.
    console_ = {};
    ASSERT_EQ(exportAt({"--tag", "Arc\\T1", "--incremental", "--lag", "0s"}, utc(2008, 11, 10)), kDone);
    EXPECT_EQ(stored(), expected(t1, 1));
    EXPECT_EQ(exportedTo(1), "2008-11-10 00:00:00.000");
    // A tag the database does not know needs --from.
    console_ = {};
    EXPECT_EQ(exportAt({"--tag", "Arc\\T2", "--incremental"}, utc(2008, 11, 10)), kUsageError);
    EXPECT_NE(console_.errText().find("--from is needed"), std::string::npos) << console_.errText();
}

TEST_F(DatabaseRun, AChangedCommentUpdatesTheTagsRowAndMakesNoNewTag) {
    const auto t1 = minutes(30);
    // Quotes, a statement's end and a comment's start; and Cyrillic, which the ANSI code page of the
    // tests (1252, but under ru_RU) lacks: the comment as the station holds it.
    const std::wstring hostile =
        L"it's; DROP TABLE tarvello_values; -- \u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435";
    for (const std::wstring& comment : {std::wstring(L"c"), hostile}) {
        station::TempStation station(plant(t1, comment));
        console_ = {};
        ASSERT_EQ(exportAt({"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05 10:00", "--lag", "0s"},
                           comment == L"c" ? kStart + std::chrono::minutes{10} : utc(2008, 11, 6)),
                  kDone)
            << console_.errText();
    }
    const auto tags = database::testing::rows(db_, "SELECT tag_id, comment FROM tarvello_tags", 2);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(*tags[0][0], "1");
    EXPECT_EQ(*tags[0][1], platform::toCodePage(hostile, platform::kUtf8CodePage));
    EXPECT_EQ(stored(), expected(t1, 1));
}

TEST_F(DatabaseRun, AFailureRollsBackItsPieceNamesItAndTheNextRunGoesOnFromWhatWasCommitted) {
    const auto t1 = minutes(504, 10);
    station::TempStation station(plant(t1));
    platform::testing::TempFolder folder;
    const std::string log = folder.file("runs.log");
    const std::vector<std::string> args = {"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05 10:00",
                                           "--log", log};
    // The run's statements: the session, the tables (made: four statements and an index), the tag (found
    // missing, added, found), its state; then the first piece's lock, claim and batch, the second's lock
    // and claim, and its batch, which fails.
    database::faults::arm(database::Call::Execute, 17);
    const int status = exportAt(args, utc(2008, 11, 9, 12));
    const int seen = database::faults::calls(database::Call::Execute);
    database::faults::disarmAll();
    EXPECT_GE(seen, 17);
    EXPECT_EQ(status, kFailed);
    const std::string err = console_.errText();
    EXPECT_NE(
        err.find("TarvelloExport: SQLSTATE HY000: a test made this call fail: execute. Tag: Arc\\T1 - c. "
                 "Piece: 2008-11-06 07:00:00 to 2008-11-07 07:00:00 UTC"),
        std::string::npos)
        << err;
    EXPECT_EQ(stored(), expected(t1, 1, kStart, utc(2008, 11, 6, 7)));
    EXPECT_EQ(exportedTo(1), "2008-11-06 07:00:00.000");
    console_ = {};
    ASSERT_EQ(exportAt(args, utc(2008, 11, 9, 12)), kDone) << console_.errText();
    EXPECT_EQ(stored(), expected(t1, 1, kStart, utc(2008, 11, 9, 11, 45)));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("exit 1: 1 tags, 144 values into the database, window 2008-11-05 07:00:00 to "
                              "2008-11-09 11:45:00 UTC; SQLSTATE HY000"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("exit 0: 1 tags, 360 values into the database"), std::string::npos)
        << text.str();
}

TEST_F(DatabaseRun, CtrlCStopsBeforeTheNextPieceAndKeepsTheOnesCommitted) {
    const auto t1 = minutes(504, 10);
    station::TempStation station(plant(t1));
    const std::vector<std::string> args = {"--tag", "Arc\\T1", "--incremental", "--from", "2008-11-05 10:00"};
    console_.stopAt = 2; // each piece asks once before it reads
    EXPECT_EQ(exportAt(args, utc(2008, 11, 9, 12)), kStopped);
    EXPECT_EQ(console_.asks, 2);
    EXPECT_EQ(stored(), expected(t1, 1, kStart, utc(2008, 11, 6, 7)));
    EXPECT_EQ(exportedTo(1), "2008-11-06 07:00:00.000");
    console_ = {};
    ASSERT_EQ(exportAt(args, utc(2008, 11, 9, 12)), kDone) << console_.errText();
    EXPECT_EQ(stored(), expected(t1, 1, kStart, utc(2008, 11, 9, 11, 45)));
}

TEST_F(DatabaseRun, ADatabaseThatCannotBeReachedOrRefusesThePasswordEndsTheRunBeforeTheStationIsRead) {
    // No station at all: an error about it would mean that it was read first.
    platform::testing::TempFolder folder;
    const std::string log = folder.file("runs.log");
    const std::string part = database::testing::serverPart();
    const std::string wrongPassword = part.substr(0, part.find("Pwd=")) + "Pwd=Hidden;Se(r)et";
    const struct {
        std::string connection;
        const char* words;
    } cases[] = {
        {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Uid=u;Pwd=Hidden;Se(r)et;Database=plant",
         "The database cannot be opened: SQLSTATE 08001"},
        {"Driver={PostgreSQL Unicode};" + wrongPassword + ";Database=plant",
         "The database cannot be opened: SQLSTATE 08001"},
        {"Driver={No Such Driver};Pwd=Hidden;Se(r)et", "The database cannot be opened: SQLSTATE "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        console_ = {};
        db_ = c.connection;
        EXPECT_EQ(exportTo({"--tag", "Arc", "--from", "2008-11-05 10:00", "--log", log}), kFailed);
        EXPECT_NE(console_.errText().find(c.words), std::string::npos) << console_.errText();
        EXPECT_EQ(console_.errText().find("Hidden"), std::string::npos) << console_.errText();
        EXPECT_EQ(console_.errText().find("Se(r)et"), std::string::npos) << console_.errText();
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("Hidden"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("exit 1: 0 tags, 0 values into the database"), std::string::npos) << text.str();
}

TEST(DatabaseArguments, TakeAConnectionStringInPlaceOfOutAndRefuseWhatTheDatabaseDoesNotHold) {
    const std::string cs = "Driver={PostgreSQL Unicode};Server=central;Database=plant;Uid=u;Pwd=p";
    const Arguments a =
        parseArguments({"--tag", "Arc", "--db", cs, "--incremental", "--lag", "5m", "--from", "today",
                        "--server", "PLANT2", "--project", "CC_A_1R", "--log", "x.log"});
    EXPECT_EQ(a.db, cs);
    EXPECT_TRUE(a.incremental);
    EXPECT_EQ(parseArguments({"--tag", "Arc", "--db", "DSN=plant", "--from", "-2h", "--span", "1h"}).db,
              "DSN=plant");
    const std::vector<std::vector<std::string>> refused = {
        {"--tag", "Arc", "--db", "DSN=plant", "--out", "."},
        {"--tag", "Arc", "--db", "DSN=plant", "--wide", "x.csv"},
        {"--tag", "Arc", "--db", "DSN=plant", "--step", "1h"},
        {"--tag", "Arc", "--db", "DSN=plant", "--format", "csv"},
        {"--tag", "Arc", "--db", "DSN=plant", "--split"},
        {"--tag", "Arc", "--db", "DSN=plant", "--quality"},
        {"--tag", "Arc", "--db", ""},
        {"--tag", "Arc", "--db", "DSN=a", "--db", "DSN=b"},
        {"--list", "--db", "DSN=plant"},
        {"--db", "DSN=plant"},
        {"--tag", "Arc", "--db", "DSN=plant", "--incremental", "--span", "1h"},
    };
    for (const auto& args : refused)
        EXPECT_THROW(parseArguments(args), UsageError) << ::testing::PrintToString(args);
}

} // namespace
} // namespace console
