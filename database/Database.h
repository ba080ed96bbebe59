#pragma once
// The plant's database as the console's --db writes it: one connection, the three tables (made when
// missing, checked when present), the tags' ids, where each tag's values are exported up to, and pieces:
// transactions that each write one tag's values of one window.
#include "database/Dialect.h"
#include "database/Odbc.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace database {

// A tag as the database keys it; UTF-8. server is "." for this machine's.
struct TagName {
    std::string server;
    std::string project;
    std::string archive;
    std::string tag;
};

class Database {
  public:
    // Connects (connectionString: UTF-8, an ODBC connection string), refuses a database of another kind
    // than PostgreSQL or SQL Server, and makes the tables that are missing. Throws DbError, and
    // std::runtime_error for another database or a table with other columns, naming it.
    explicit Database(const std::string& connectionString);

    Dialect dialect() const { return statements_.dialect; }
    const Statements& statements() const { return statements_; }
    Connection& connection() { return *connection_; }

    // The tag's id: its row, added when missing, takes the comment when it has changed.
    std::int64_t tag(const TagName& name, const std::string& comment);
    // Where the tag's values are exported up to; nothing when no run has exported it.
    std::optional<platform::SysTime> exportedTo(std::int64_t tagId);

  private:
    void checkTables();

    std::unique_ptr<Connection> connection_;
    Statements statements_;
};

// One transaction over one tag's values: rolled back unless commit() ends it.
class BatchWriter;

// Runs a batch's statement with its parameters.
void execute(Statement& statement, Batch& batch);

class Piece {
  public:
    // writer: runs the batches on its thread (nothing: on this one).
    Piece(Database& database, std::int64_t tagId, BatchWriter* writer = nullptr);
    ~Piece();
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    // An incremental piece: moves exported_to from `from` (nothing: the tag's first piece, which adds the
    // row) to `to`. False when another run has moved it first: the piece is then rolled back.
    bool claim(std::optional<platform::SysTime> from, platform::SysTime to);
    // A plain piece: the tag's values in [start, end) go, and the piece's values take their place.
    void replace(platform::SysTime start, platform::SysTime end);
    // A value; sent in batches.
    void add(platform::SysTime utc, std::optional<double> value, std::optional<std::int64_t> quality);
    // Sends what is left and commits. Returns the values the piece wrote.
    std::int64_t commit();
    void rollback();

  private:
    void flush();

    Database& database_;
    std::int64_t tagId_;
    BatchWriter* writer_;
    Statement statement_;
    BatchBuilder batch_;
    std::int64_t values_ = 0;
    bool open_ = true;
};

} // namespace database
