#pragma once
// The database output's seam: every ODBC call that the output makes goes through here, and each kind of
// call can be made to fail on its Nth time (or run a test's action first), as platform/Faults does for
// files. Errors carry the driver's SQLSTATE and text, with the connection string's password taken out.
#include "platform/Faults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace database {

// The kinds of calls that a test can make fail.
enum class Call { Connect, GetInfo, SetAttribute, Execute, Fetch, GetData, Commit, Rollback, Count };

namespace faults {
// The nth call (from 1) of the kind from now on fails with SQLSTATE HY000 and a text that says so.
void arm(Call call, int nth);
// The nth call of the kind first runs action (a test stops the server there), then goes on as usual.
void before(Call call, int nth, std::function<void()> action);
void disarmAll();
int calls(Call call); // since the last arm or disarmAll
// Arms what TARVELLO_DB_FAULT=<call>:<n> asks for (call one of connect, info, attribute, execute, fetch,
// data, commit, rollback), and TARVELLO_DB_STALL=<call>:<n>:<marker>: the nth call creates the file
// marker and waits until it is deleted, for tests that kill the program there or stop its server. False
// when one is malformed.
bool fromEnvironment();
} // namespace faults

// A failed call: the driver's SQLSTATE (five characters) and its text.
class DbError : public std::runtime_error {
  public:
    DbError(std::string sqlState, const std::string& text)
        : std::runtime_error("SQLSTATE " + sqlState + ": " + text), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }

  private:
    std::string sqlState_;
};

// The values of the connection string's PWD and Password keys: what no text of ours may show.
std::vector<std::string> secretsOf(std::string_view connectionString);
// Whether the connection string has the key (without case).
bool hasKey(std::string_view connectionString, std::string_view key);
// text with every secret in it replaced by "***".
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets);

class Statement;

// One connection, opened with SQLDriverConnect without a prompt. Transactions are explicit: autocommit is
// off, and each unit of work ends with commit() or rollback().
class Connection {
  public:
    // connectionString: UTF-8. Throws DbError. autocommit: each statement its own transaction, for
    // statements that run outside one (CREATE DATABASE).
    explicit Connection(const std::string& connectionString, bool autocommit = false);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::string dbmsName(); // SQLGetInfo(SQL_DBMS_NAME)
    void commit();
    void rollback(); // never throws: a connection that is gone has nothing left to roll back

    void* handle() const { return dbc_; }
    // Throws the error that the last call on handle (of ODBC's handleType) left, naming what failed.
    [[noreturn]] void fail(short handleType, void* handle, std::string_view what) const;

  private:
    void* dbc_ = nullptr;
    std::vector<std::string> secrets_;
};

// A statement on a connection. Station texts reach it only as parameters.
class Statement {
  public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Runs sql (ASCII) with the parameters bound before, in their order; returns the rows it changed, or
    // -1 where the driver does not say. Parameters are cleared afterwards.
    std::int64_t execute(std::string_view sql);
    // The next parameter: text (UTF-8) or a whole number; ascii: long ASCII text (numbers and times),
    // passed on as it is.
    void bind(const std::string& text);
    void bind(std::int64_t number);
    void bindAscii(std::string ascii);

    bool fetch();                                    // the next row of the last result; false after the last
    std::optional<std::string> text(int column);     // UTF-8; nothing for Null
    std::optional<std::int64_t> integer(int column); // nothing for Null
    std::optional<double> real(int column);          // nothing for Null
    void close();                                    // ends the current result

  private:
    struct Parameter {
        enum class Kind { Text, Number, Ascii };
        std::u16string text;
        std::string ascii;
        std::int64_t number = 0;
        Kind kind = Kind::Number;
    };
    Connection& connection_;
    void* stmt_ = nullptr;
    std::vector<Parameter> parameters_; // bound when the statement runs
};

} // namespace database
