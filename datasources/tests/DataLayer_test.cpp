// Connections, commands, queries, the row loop and errors, over a backend of the test's own.
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "datasources/Query.h"
#include "datasources/tests/ThrownText.h"

#include <gtest/gtest.h>

namespace datasources {
namespace {
using datasources::tests::thrownText;

// A single row whose every field is the given text: atEnd turns true after one moveNext, moveFirst
// rewinds it, and rowCount is always 1.
class OneRow : public ResultSet {
  public:
    explicit OneRow(std::wstring text) : text_(std::move(text)) {}
    bool atEnd() const override { return done_; }
    void moveFirst() override { done_ = false; }
    std::int64_t rowCount() const override { return 1; }
    // The index is ignored, so any column reads the same text.
    Variant field(int) override { return Variant::text(text_); }
    void moveNext() override { done_ = true; }

  private:
    std::wstring text_;
    bool done_ = false;
};

// What a command without rows returns: a closed result set, which nothing may read.
class Closed : public ResultSet {
  public:
    // Only isOpen answers here; every other call records a test failure through unread(). A test
    // using it passes only if the code under test checks isOpen before reading.
    bool isOpen() const override { return false; }
    bool atEnd() const override { return unread(); }
    void moveFirst() override { unread(); }
    std::int64_t rowCount() const override { return unread(); }
    Variant field(int) override { return Variant::int32(unread()); }
    void moveNext() override { unread(); }

  private:
    // unread returns an int so each override can return it: 0 becomes false for atEnd, a count of
    // 0, or int32(0) as a field.
    static int unread() {
        ADD_FAILURE() << "a closed result set was read";
        return 0;
    }
};

// Echoes each command's text, tagged with the connection string it was opened with; "UPDATE" returns
// no rows.
class EchoBackend : public Backend {
  public:
    // opened counts calls to open; live counts EchoSession objects alive, raised in their
    // constructor and lowered in their destructor through the reference they hold.
    int opened = 0;
    int live = 0;
    std::unique_ptr<Session> open(const std::wstring& connectionString, CursorLocation) override {
        ++opened;
        return std::make_unique<EchoSession>(connectionString, live);
    }

  private:
    struct EchoSession : Session {
        EchoSession(std::wstring cs, int& live) : cs(std::move(cs)), live(live) { ++live; }
        ~EchoSession() override { --live; }
        // The row reads "connection string|text|type number". A command built without a type shows
        // 1 and CommandType::Unknown shows 8, as the tests below expect.
        std::unique_ptr<ResultSet> execute(const std::wstring& text, CommandType type) override {
            // "UPDATE" is the one text that yields a closed result set, which is how the tests get
            // a command without rows.
            if (text == L"UPDATE") return std::make_unique<Closed>();
            return std::make_unique<OneRow>(cs + L"|" + text + L"|" +
                                            std::to_wstring(static_cast<int>(type)));
        }
        std::wstring cs;
        int& live;
    };
};

TEST(Connection, TheFirstExecutionOpensItAndCloseEndsTheSession) {
    EchoBackend backend;
    Connection connection("ADOConnection1", &backend);
    Command command("ADOCommand1", connection);
    DataSet data("ADODataSet1");
    connection.setConnectionString(L"cs");
    command.setText(L"q");
    EXPECT_FALSE(connection.isOpen());
    // The connection is closed until this first execution opens it lazily through the backend.
    data.attach(connection.firstCommand().execute());
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(data.field(0).textValue(), L"cs|q|1");
    data.attach(command.execute());
    // The second execution goes through the already open session, so open was called once in all.
    EXPECT_EQ(backend.opened, 1) << "an open connection is not opened again";
    connection.close();
    EXPECT_EQ(backend.live, 0);
    // close destroyed the session (live is 0), but OneRow copied its text when created, so the
    // data set still reads it.
    EXPECT_EQ(data.field(0).textValue(), L"cs|q|1") << "the result set outlives the connection";
    Command unknown("ADOCommand2", connection, CommandType::Unknown);
    unknown.setText(L"q");
    // The string may change while the connection is closed; the next execute reopens it with
    // "other".
    connection.setConnectionString(L"other");
    EXPECT_EQ(unknown.execute()->field(0).textValue(), L"other|q|8");
}

// Each misuse throws DataError prefixed by the component's name: the connection's for a missing
// command, an empty connection string, or a change while open; the command's when its connection
// is gone.
TEST(Connection, MisuseFailsWithTheComponentsName) {
    EchoBackend backend;
    Connection connection("ADOConnection_TagList", &backend);
    EXPECT_EQ(thrownText<DataError>([&] { connection.firstCommand(); }),
              "ADOConnection_TagList: no command is bound to the connection");
    EXPECT_EQ(thrownText<DataError>([&] { connection.open(); }),
              "ADOConnection_TagList: the connection string is empty");
    connection.setConnectionString(L"cs");
    connection.open();
    EXPECT_EQ(thrownText<DataError>([&] { connection.setConnectionString(L"x"); }),
              "ADOConnection_TagList: Operation is not allowed when the object is open");
    auto orphan = std::make_unique<Connection>("gone", &backend);
    Command command("ADOCommand_ArchiveData", *orphan);
    // The command outlives its connection here; execute must report the missing connection instead
    // of using it.
    orphan.reset();
    EXPECT_EQ(thrownText<DataError>([&] { command.execute(); }),
              "ADOCommand_ArchiveData: Missing Connection or ConnectionString");
}

// Commands count in the order they were bound, and a destroyed one drops out, so the next one
// bound takes its place.
TEST(Connection, ItsFirstCommandIsTheFirstBoundThatStillExists) {
    EchoBackend backend;
    Connection connection("c", &backend);
    auto first = std::make_unique<Command>("first", connection);
    Command second("second", connection);
    EXPECT_EQ(connection.firstCommand().name(), "first");
    first.reset();
    EXPECT_EQ(connection.firstCommand().name(), "second");
}

// runQuery puts the text into the first command and closes and reopens the connection before
// running it. After two queries open has run twice, one session is live and the connection stays
// open.
TEST(Query, RunsTheFirstCommandWithTheTextOnAFreshSession) {
    EchoBackend backend;
    Connection connection("ADOConnection_ArchiveData", &backend);
    Command command("ADOCommand_ArchiveData", connection, CommandType::Unknown);
    DataSet data("ADODataSet_ArchiveData");
    connection.setConnectionString(L"cs");
    runQuery(connection, L"first", data);
    runQuery(connection, L"second", data);
    EXPECT_EQ(data.field(0).textValue(), L"cs|second|8");
    EXPECT_EQ(command.text(), L"second");
    EXPECT_EQ(backend.opened, 2) << "each query closes the connection and opens it again";
    EXPECT_EQ(backend.live, 1);
    EXPECT_TRUE(connection.isOpen());
}

// A command without rows fails as the data set takes its result: with the data set's name, and the data
// set closed, whatever it held before.
TEST(Query, ACommandWithoutRowsFailsWithTheDataSetsName) {
    EchoBackend backend;
    Connection connection("ADOConnection_TagList", &backend);
    Command command("ADOCommand_TagList", connection);
    DataSet data("ADODataSet_TagList");
    connection.setConnectionString(L"cs");
    runQuery(connection, L"SELECT", data);
    // ASSERT stops here if the data set is not open, since the checks below rely on it having held
    // rows before.
    ASSERT_TRUE(data.isOpen());
    const std::string notOpen = "ADODataSet_TagList: Recordset is not open";
    // UPDATE yields a Closed result; taking it must throw with the data set's name, and Closed's
    // unread would fail the test if anything read it first.
    EXPECT_EQ(thrownText<DataError>([&] { runQuery(connection, L"UPDATE", data); }), notOpen);
    EXPECT_FALSE(data.isOpen());
    // Reading the closed data set afterwards throws the same text.
    EXPECT_EQ(thrownText<DataError>([&] { data.atEnd(); }), notOpen);
    runQuery(connection, L"SELECT", data);
    EXPECT_EQ(data.field(0).textValue(), L"cs|SELECT|1") << "the connection goes on serving";
}

// `rows` rows whose row count says `count`, logging each call a reader makes: E at end, F move first,
// C row count, v field value, N move next.
class LoggedRows : public ResultSet {
  public:
    // log_ refers to the caller's string, so the const atEnd and rowCount can still append to it.
    // field returns at_ + 1, the 1-based position, so the callback's reads show which rows were
    // visited.
    LoggedRows(int rows, int count, std::string& log) : rows_(rows), count_(count), log_(log) {}
    bool atEnd() const override {
        log_ += 'E';
        return at_ >= rows_;
    }
    void moveFirst() override {
        log_ += 'F';
        at_ = 0;
    }
    std::int64_t rowCount() const override {
        log_ += 'C';
        return count_;
    }
    Variant field(int) override {
        log_ += 'v';
        return Variant::int32(at_ + 1);
    }
    void moveNext() override {
        log_ += 'N';
        ++at_;
    }

  private:
    int rows_;
    int count_;
    int at_ = 0;
    std::string& log_;
};

// The catalogue reads as many rows as the count says. first() comes after the move to the first row,
// "(" in the log, and moved() after each move to the next, "+".
TEST(ReadRows, TheCallsTheSourceSees) {
    // Traced: with 0 rows only E is logged, readRows returns false, and neither callback runs.
    // With 2 rows and count 2 the log is E, F, "(", C, then v N + per row. With 3 rows and count 2
    // the log is the same and the third row is never read, so the count, not atEnd, bounds the
    // loop.
    const struct {
        int rows;
        int count;
        const char* log;
        std::vector<int> read;
    } cases[] = {
        {0, 0, "E", {}},
        {2, 2, "EF(CvN+vN+", {1, 2}},
        {3, 2, "EF(CvN+vN+", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows counted as " + std::to_string(c.count));
        std::string log;
        DataSet data("ADODataSet_TagList");
        data.attach(std::make_unique<LoggedRows>(c.rows, c.count, log));
        std::vector<int> read;
        // The arguments are the row callback, then the one run after the move to the first row,
        // then the one run after each move to the next.
        const bool any = readRows(
            data, [&](DataSet& row) { read.push_back(static_cast<int>(row.field(0).signedValue())); },
            [&] { log += '('; }, [&] { log += '+'; });
        EXPECT_EQ(any, c.rows > 0);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(read, c.read);
    }
}

// Trailing dots and white space are cut, so "Ends with dots...\t. ." gives "Ends with dots", while
// ")" stops the cut. An empty result falls back to the system text, then to "OLE error " with the
// code as eight upper-case hex digits (0x0000abcd gives 0000ABCD).
TEST(DataError, TextIsTheTrimmedDescriptionThenTheSystemsThenTheCode) {
    struct Case {
        std::string description;
        std::uint32_t code;
        std::string system, text;
    };
    const Case cases[] = {
        {"Invalid object name 'PDE#TAGs'.", 0x80040E37, "ignored", "Invalid object name 'PDE#TAGs'"},
        {"Login failed. \r\n", 0x80040E4D, "", "Login failed"},
        {"Ends with dots...\t. .", 1, "", "Ends with dots"},
        {"(Connect()).", 1, "", "(Connect())"},
        {" .\r\n", 0x80004005, "Unspecified error", "Unspecified error"},
        {"", 0x80004005, "", "OLE error 80004005"},
        {"", 0x0000abcd, "", "OLE error 0000ABCD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText(c.description, c.code, c.system), c.text) << c.description;
}

} // namespace
} // namespace datasources
