#pragma once
// A thin layer over ODBC for the stand-in station: handles that free themselves, and errors that
// carry the driver's message.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace station::odbc {

// The driver's message for the last failure on a handle, without the "[vendor]" prefixes and the
// native code in parentheses that the SQLite driver appends; empty when there is none.
std::wstring message(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws a DataError with the driver's message, wide (or what, ASCII, when the driver says nothing),
// unless r reports success.
void check(SQLRETURN r, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);

inline bool succeeded(SQLRETURN r) {
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// The driver's connection string for a SQLite file: the path as a file: URI, so that no character
// of it can reach the driver's own key=value syntax. readOnly: the file must exist and is never
// written; otherwise it is created when missing. Either waits kLockWaitMs (station/Db.h) for a lock.
std::wstring sqliteConnectionString(std::string_view utf8Path, bool readOnly);

// How many statements this process has run (Statement::execute), for tests that count what a read costs.
long long statementsExecuted();

class Connection {
  public:
    explicit Connection(const std::wstring& connectionString); // throws DataError
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    SQLHDBC handle() const { return dbc_; }

  private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

class Statement {
  public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT handle() const { return stmt_; }

    void execute(std::wstring_view sql);                      // throws DataError
    bool fetch();                                             // the next row; false after the last
    std::optional<std::int64_t> integer(SQLUSMALLINT column); // of the current row; nothing for Null
    void close();                                             // ends the current result, keeps the handle
    void check(SQLRETURN r, std::string_view what) const { odbc::check(r, SQL_HANDLE_STMT, stmt_, what); }

  private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

} // namespace station::odbc
