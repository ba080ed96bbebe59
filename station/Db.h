#pragma once
// A SQLite database opened for writing, with the few operations that building a station needs.
// Natively it is SQLite itself (fast bulk inserts for the tool); the Windows build has no SQLite
// library and goes through the SQLite ODBC driver instead. Failures throw std::runtime_error with
// SQLite's message.
#include <cstdint>
#include <memory>
#include <string>

namespace station {

// How long a connection to a station's file waits for another's lock before it fails: a reader while a
// writer commits, a writer while readers read (tarvello-station live writes while programs read).
constexpr int kLockWaitMs = 60'000;

class Statement {
  public:
    virtual ~Statement() = default;
    // Parameters are numbered from 1; text is UTF-8.
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, const std::string& text) = 0;
    virtual void bindNull(int index) = 0;
    // Runs the statement on the first call, then moves on; true while a row is ready.
    virtual bool step() = 0;
    // A column of the current row, numbered from 0; Null reads as 0.
    virtual std::int64_t columnInt(int index) = 0;
    // Ready to run again; parameters keep their values until bound again.
    virtual void reset() = 0;
};

class Db {
  public:
    virtual ~Db() = default;
    virtual void exec(const std::string& sql) = 0;
    virtual std::unique_ptr<Statement> prepare(const std::string& sql) = 0;
};

// path: as the SQLite library or driver sees it (a POSIX path under Wine); created when missing.
std::unique_ptr<Db> openDb(const std::string& path);     // the build's own way
std::unique_ptr<Db> openOdbcDb(const std::string& path); // through the SQLite ODBC driver

} // namespace station
