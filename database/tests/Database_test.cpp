// The database output against the tests' own PostgreSQL: the tables it makes and checks, the tags'
// rows, pieces and their exactly-once claims, values to the millisecond and the exact double, and each
// ODBC call failing in turn.
#include <gtest/gtest.h>

#include "database/BatchWriter.h"
#include "database/Database.h"
#include "database/tests/TestDatabaseName.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

namespace database {
namespace {

using namespace database::testing;
using platform::SysTime;

SysTime at(int day, int hour, int minute = 0, int second = 0, int ms = 0) {
    using namespace std::chrono;
    return SysTime{sys_days{year{2026} / December / day}.time_since_epoch() + hours{hour} + minutes{minute} +
                   seconds{second} + milliseconds{ms}};
}

const TagName kT1{".", "CC_A_1R", "Arc", "T1"};

TEST(Database, MakesTheTablesOnceAndRefusesATableWithOtherColumnsNamingIt) {
    const std::string db = freshDatabase();
    { Database first(db); }
    { Database again(db); } // present and as they should be: no error
    const auto tables = rows(db,
                             "SELECT table_name, column_name, data_type FROM information_schema.columns "
                             "WHERE table_name LIKE 'tarvello%' ORDER BY table_name, ordinal_position",
                             3);
    std::vector<std::string> seen;
    for (const auto& r : tables)
        seen.push_back(*r[0] + "." + *r[1] + " " + *r[2]);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "tarvello_state.tag_id integer",
                        "tarvello_state.exported_to timestamp with time zone",
                        "tarvello_tags.tag_id integer",
                        "tarvello_tags.server text",
                        "tarvello_tags.project text",
                        "tarvello_tags.archive text",
                        "tarvello_tags.tag text",
                        "tarvello_tags.comment text",
                        "tarvello_values.tag_id integer",
                        "tarvello_values.utc timestamp with time zone",
                        "tarvello_values.value double precision",
                        "tarvello_values.quality bigint",
                    }));
    const auto index = rows(db, "SELECT indexdef FROM pg_indexes WHERE tablename = 'tarvello_values'", 1);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_NE(index[0][0]->find("(tag_id, utc)"), std::string::npos) << *index[0][0];

    {
        Connection c(db);
        Statement s(c);
        s.execute("ALTER TABLE tarvello_values ADD COLUMN note text");
        c.commit();
    }
    try {
        Database wrong(db);
        ADD_FAILURE() << "a table with another column was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("tarvello_values"), std::string::npos) << e.what();
    }
}

TEST(Database, GivesEachTagOneIdAndKeepsItsLatestCommentAsAParameter) {
    const std::string db = freshDatabase();
    Database d(db);
    const std::int64_t t1 = d.tag(kT1, "Boiler");
    const std::int64_t t2 = d.tag({".", "CC_A_1R", "Arc", "T2"}, "");
    const std::int64_t other = d.tag({"PLANT2", "CC_A_1R", "Arc", "T1"}, "x");
    EXPECT_NE(t1, t2);
    EXPECT_NE(t1, other);
    // Text that would end or comment out a statement if it were ever put into one.
    const std::string hostile = "it's; DROP TABLE tarvello_values; -- \u00f6l \u0414\u0430";
    EXPECT_EQ(d.tag(kT1, hostile), t1);
    EXPECT_EQ(d.tag(kT1, hostile), t1);
    const auto tags = rows(db, "SELECT tag_id, server, tag, comment FROM tarvello_tags ORDER BY tag_id", 4);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(*tags[0][0], std::to_string(t1));
    EXPECT_EQ(*tags[0][1], ".");
    EXPECT_EQ(*tags[0][3], hostile);
    EXPECT_EQ(*tags[2][1], "PLANT2");
    EXPECT_EQ(rows(db, "SELECT count(*) FROM tarvello_values", 1).size(), 1u); // the table is still there
}

TEST(Database, StoresEveryValueExactlyToTheMillisecondWithNullsEqualTimesAndQualities) {
    const std::string db = freshDatabase();
    Database d(db);
    const std::int64_t id = d.tag(kT1, "c");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        SysTime utc;
        std::optional<double> value;
        std::optional<std::int64_t> quality;
    } values[] = {
        {at(1, 0), 0.1, 0x80},
        {at(1, 0, 0, 0, 1), std::nullopt, 0x1C},
        {at(1, 0, 0, 0, 1), -0.0, 0},   // the same time stamp again
        {at(1, 0, 0, 0, 1), 1e-300, 0}, // and again
        {at(1, 23, 59, 59, 999), 123456789.123456789, 4294967295},
        {at(2, 0), std::numeric_limits<double>::max(), std::nullopt},
        {at(2, 1), std::numeric_limits<double>::denorm_min(), -1},
        {at(2, 2), nan, 0},
        {at(2, 3), inf, 0},
        {at(2, 4), -inf, 0},
    };
    Piece piece(d, id);
    ASSERT_TRUE(piece.claim(std::nullopt, at(3, 0)));
    for (const auto& v : values)
        piece.add(v.utc, v.value, v.quality);
    EXPECT_EQ(piece.commit(), 10);
    std::vector<StoredValue> expected;
    for (const auto& v : values)
        expected.push_back({id, iso(v.utc), v.value, v.quality});
    EXPECT_EQ(storedValues(db), expected);
    EXPECT_EQ(d.exportedTo(id), at(3, 0));
}

TEST(Database, APieceClaimsItsWindowOnlyFromWhereTheStateStands) {
    const std::string db = freshDatabase();
    Database d(db);
    const std::int64_t id = d.tag(kT1, "c");
    EXPECT_EQ(d.exportedTo(id), std::nullopt);
    {
        Piece first(d, id);
        ASSERT_TRUE(first.claim(std::nullopt, at(2, 0)));
        first.add(at(1, 1), 1.0, 0);
        first.commit();
    }
    {
        // A second run that read no state before the first committed: its first piece is refused.
        Piece late(d, id);
        EXPECT_FALSE(late.claim(std::nullopt, at(2, 0)));
    }
    {
        // One that read an older state: refused too.
        Piece stale(d, id);
        EXPECT_FALSE(stale.claim(at(1, 0), at(3, 0)));
    }
    {
        // A piece that fails before its commit leaves nothing.
        Piece dropped(d, id);
        ASSERT_TRUE(dropped.claim(at(2, 0), at(3, 0)));
        dropped.add(at(2, 1), 2.0, 0);
    }
    EXPECT_EQ(d.exportedTo(id), at(2, 0));
    Piece next(d, id);
    ASSERT_TRUE(next.claim(at(2, 0), at(3, 0)));
    next.add(at(2, 1), 2.0, 0);
    next.commit();
    EXPECT_EQ(d.exportedTo(id), at(3, 0));
    EXPECT_EQ(storedValues(db),
              (std::vector<StoredValue>{{id, iso(at(1, 1)), 1.0, 0}, {id, iso(at(2, 1)), 2.0, 0}}));
}

TEST(Database, APlainPieceReplacesItsWindowAndNothingElse) {
    const std::string db = freshDatabase();
    Database d(db);
    const std::int64_t id = d.tag(kT1, "c");
    const std::int64_t other = d.tag({".", "CC_A_1R", "Arc", "T2"}, "c");
    for (int round = 0; round < 2; ++round) {
        Piece p(d, id);
        p.replace(at(1, 0), at(2, 0));
        p.add(at(1, 0), 1.0, 0);
        p.add(at(1, 12), 2.0, 0);
        p.commit();
        Piece q(d, other);
        q.replace(at(1, 0), at(2, 0));
        q.add(at(1, 0), 3.0, 0);
        q.commit();
    }
    {
        // The bounds: a value at the window's end belongs to the next window.
        Piece p(d, id);
        p.replace(at(2, 0), at(3, 0));
        p.add(at(2, 0), 4.0, 0);
        p.commit();
    }
    EXPECT_EQ(storedValues(db), (std::vector<StoredValue>{{id, iso(at(1, 0)), 1.0, 0},
                                                          {id, iso(at(1, 12)), 2.0, 0},
                                                          {id, iso(at(2, 0)), 4.0, 0},
                                                          {other, iso(at(1, 0)), 3.0, 0}}));
    EXPECT_EQ(d.exportedTo(id), std::nullopt); // a plain run leaves the incremental state alone
}

TEST(Database, TwoRunsReplacingOneWindowAtOnceLeaveTheValuesOfTheLaterOnly) {
    const std::string db = freshDatabase();
    Database first(db), second(db);
    const std::int64_t id = first.tag(kT1, "c");
    Piece a(first, id);
    a.replace(at(1, 0), at(2, 0));
    a.add(at(1, 1), 1.0, 0);
    // The second run's piece waits for the first's, then replaces what it committed.
    std::thread other([&] {
        Piece b(second, id);
        b.replace(at(1, 0), at(2, 0));
        b.add(at(1, 1), 2.0, 0);
        b.commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
    a.commit();
    other.join();
    EXPECT_EQ(storedValues(db), (std::vector<StoredValue>{{id, iso(at(1, 1)), 2.0, 0}}));
}

TEST(Database, AnotherKindOfDatabaseIsRefusedByName) {
    // unixODBC's SQLite driver answers as SQLite.
    try {
        Database sqlite("Driver={SQLite3};Database=:memory:");
        ADD_FAILURE() << "SQLite was taken";
    } catch (const DbError& e) {
        ADD_FAILURE() << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("SQLite"), std::string::npos) << e.what();
    }
}

TEST(Database, AWrongPasswordFailsWithTheDriversWordsAndWithoutThePassword) {
    std::string cs = connectionString("plant");
    cs = cs.substr(0, cs.find("Pwd=")) + "Pwd={Wr0ngXq;Zz}}Kk}";
    try {
        Database d(cs);
        ADD_FAILURE() << "signed in with a wrong password";
    } catch (const DbError& e) {
        const std::string text = e.what();
        for (const char* part : {"Wr0ng", "Xq", "Zz", "Kk"})
            EXPECT_EQ(text.find(part), std::string::npos) << text;
        EXPECT_EQ(e.sqlState().substr(0, 2), "08") << text;
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    }
}

// Every ODBC call of a run's share, failing in turn: the open piece goes, what was committed stays, and
// the next run from the stored state ends with every value once.
TEST(Database, EachCallFailingInTurnLeavesEveryValueOnceAfterTheNextRun) {
    const std::string db = freshDatabase();
    { Database made(db); }
    // Three pieces of two values each, from where the state stands.
    const SysTime bounds[] = {at(1, 0), at(2, 0), at(3, 0), at(4, 0)};
    // The batches on a writer's thread, as the console's run sends them.
    auto runOnce = [&] {
        Database d(db);
        BatchWriter writer(d.connection());
        const std::int64_t id = d.tag(kT1, "c");
        std::optional<SysTime> from = d.exportedTo(id);
        for (int i = 0; i < 3; ++i) {
            if (from && *from >= bounds[i + 1]) continue;
            Piece p(d, id, &writer);
            if (!p.claim(i == 0 && !from ? std::nullopt : std::optional(bounds[i]), bounds[i + 1])) return;
            // The first piece in two batches, the second with one row; the others in one.
            for (int v = 0; v < (i == 0 ? kRowsPerArrays : 1); ++v)
                p.add(bounds[i] + std::chrono::seconds{v}, i + v * 0.5, 0);
            p.add(bounds[i] + std::chrono::hours{2}, i + 0.25, 0);
            p.commit();
            from = bounds[i + 1];
        }
    };
    Connection admin(db); // made before any fault is armed
    std::vector<StoredValue> expected;
    for (int i = 0; i < 3; ++i) {
        for (int v = 0; v < (i == 0 ? kRowsPerArrays : 1); ++v)
            expected.push_back({1, iso(bounds[i] + std::chrono::seconds{v}), i + v * 0.5, 0});
        expected.push_back({1, iso(bounds[i] + std::chrono::hours{2}), i + 0.25, 0});
    }
    for (const Call call : {Call::Connect, Call::GetInfo, Call::SetAttribute, Call::Execute, Call::Fetch,
                            Call::GetData, Call::Commit}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(call) << " #" << nth);
            {
                Statement s(admin);
                s.execute("DELETE FROM tarvello_values");
                s.execute("DELETE FROM tarvello_state");
                s.execute("DELETE FROM tarvello_tags");
                admin.commit();
            }
            faults::arm(call, nth);
            try {
                runOnce();
            } catch (const DbError& e) {
                EXPECT_NE(std::string(e.what()).find("a test made this call fail"), std::string::npos)
                    << e.what();
            }
            const int seen = faults::calls(call);
            faults::disarmAll();
            runOnce();
            EXPECT_EQ(storedValues(admin), expected);
            if (seen < nth) {
                // Not reached this time: every call of the kind before it has failed once.
                EXPECT_GT(nth, 1) << "the call never happened";
                break;
            }
        }
    }
}

TEST(Database, TheServerGoneInTheMiddleKeepsTheCommittedPiecesAndTheNextRunCatchesUp) {
    // Stands for the server stopped: the connection that the run holds is ended by the server.
    const std::string db = freshDatabase();
    {
        Database made(db);
        made.tag(kT1, "c");
    }
    auto run = [&](int killAtExecute) {
        Database d(db);
        const std::int64_t id = d.tag(kT1, "c");
        std::optional<SysTime> from = d.exportedTo(id);
        if (killAtExecute) {
            faults::before(Call::Execute, killAtExecute, [&] {
                Connection admin(connectionString("postgres"), true);
                Statement s(admin);
                s.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                          testDatabaseName() + "' AND pid <> pg_backend_pid()");
            });
        }
        SysTime start = from.value_or(at(1, 0));
        for (int day = 0; start < at(5, 0); ++day) {
            Piece p(d, id);
            const SysTime end = start + std::chrono::days{1};
            if (!p.claim(from, end)) return;
            for (int v = 0; v < 2500; ++v)
                p.add(start + std::chrono::seconds{v}, v, 0);
            p.commit();
            from = start = end;
        }
    };
    try {
        // The pieces' statements: each lock, claim and batch; the third piece's batch finds no server.
        run(9);
        ADD_FAILURE() << "the run went on without its server";
    } catch (const DbError& e) {
        std::cerr << e.what() << "\n";
        EXPECT_TRUE(e.sqlState().rfind("08", 0) == 0 || e.sqlState().rfind("57", 0) == 0) << e.what();
    }
    faults::disarmAll();
    EXPECT_EQ(storedValues(db).size(), 5000u) << "the first two pieces stay";
    run(0);
    const auto values = storedValues(db);
    ASSERT_EQ(values.size(), 4u * 2500u);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i].value, static_cast<double>(i % 2500)) << i;
}

} // namespace
} // namespace database
