// The native build writes stations with SQLite itself.
#include "station/Db.h"

#include <sqlite3.h>
#include <stdexcept>

namespace station {
namespace {

// The message is the connection's most recent error.
[[noreturn]] void fail(sqlite3* db) {
    throw std::runtime_error(sqlite3_errmsg(db));
}

class SqliteStatement : public Statement {
  public:
    // Only the first statement in sql is prepared; any text after it is ignored.
    SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            fail(db);
    }
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void bind(int index, std::int64_t value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind(int index, const std::string& text) override {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away once bind
        // returns.
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bindNull(int index) override { check(sqlite3_bind_null(stmt_, index)); }
    // Returns true for each row and false once the statement is done. Any other result throws,
    // including SQLITE_BUSY once the busy timeout has run out.
    bool step() override {
        const int r = sqlite3_step(stmt_);
        if (r == SQLITE_ROW) return true;
        if (r == SQLITE_DONE) return false;
        fail(db_);
    }
    std::int64_t columnInt(int index) override { return sqlite3_column_int64(stmt_, index); }
    // The bindings survive a reset, so a prepared insert can be run again after binding only the
    // values that change.
    void reset() override { sqlite3_reset(stmt_); }

  private:
    void check(int r) {
        if (r != SQLITE_OK) fail(db_);
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDb : public Db {
  public:
    // The static flag runs the configuration once per process.
    explicit SqliteDb(const std::string& path) {
        // Bulk inserts: no allocation statistics (a lock per allocation). Only possible before
        // SQLite starts; afterwards the call fails harmlessly.
        static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        (void)configured;
        // With NOMUTEX, SQLite does not serialize the connection, so only one thread at a time may
        // use a Db and its statements.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open may still return a handle that holds the error message. With no
            // handle, the cause is a lack of memory, and closing a null handle does nothing.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
        // A locked database is retried for up to kLockWaitMs before a step fails as busy.
        sqlite3_busy_timeout(db_, kLockWaitMs);
    }
    ~SqliteDb() override { sqlite3_close_v2(db_); } // closes once the last statement is finalized

    void exec(const std::string& sql) override {
        // Unlike prepare, exec runs every statement in sql in turn.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_);
    }
    std::unique_ptr<Statement> prepare(const std::string& sql) override {
        return std::make_unique<SqliteStatement>(db_, sql);
    }

  private:
    sqlite3* db_ = nullptr;
};

} // namespace

std::unique_ptr<Db> openDb(const std::string& path) {
    return std::make_unique<SqliteDb>(path);
}

} // namespace station
