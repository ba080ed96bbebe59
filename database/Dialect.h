#pragma once
// What the database output says to each database it knows: PostgreSQL and Microsoft SQL Server. The
// tables' names and columns are a contract with the users' queries. Statements carry numbers and times
// as literals that this file formats; every text from the station is a parameter ('?').
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database {

enum class Dialect { PostgreSql, SqlServer };

// The dialect of a database by SQLGetInfo(SQL_DBMS_NAME); nothing for one it does not know.
std::optional<Dialect> dialectOf(std::string_view dbmsName);

inline constexpr const char* kTagsTable = "tarvello_tags";
inline constexpr const char* kValuesTable = "tarvello_values";
inline constexpr const char* kStateTable = "tarvello_state";

// A table's columns, in order, as information_schema names them.
struct TableShape {
    const char* name;
    std::vector<std::string> columns;
};
const std::vector<TableShape>& tableShapes();

// Rows per INSERT ... VALUES: SQL Server takes at most 1000 row value expressions in one.
inline constexpr int kRowsPerInsert = 1000;
// Rows per batch into PostgreSQL, which takes them as three arrays, whatever their length.
inline constexpr int kRowsPerArrays = 5000;

// One statement that inserts a batch of values: its text and its parameters (times and numbers only,
// ASCII).
struct Batch {
    std::string sql;
    std::vector<std::string> parameters;
    int rows = 0;
};

struct Statements {
    std::vector<std::string> session; // run once after connecting
    std::string columns;              // table_name, column_name of the three tables, in order
    std::vector<std::string> create(const char* table) const; // the table and its index
    std::string findTag;       // ? server, project, archive, tag -> tag_id, comment
    std::string insertTag;     // ? server, project, archive, tag, comment; its id the next free one
    std::string updateComment; // ? comment, ? tag_id
    std::string readState;     // ? tag_id -> exported_to as "yyyy-MM-dd HH:mm:ss.fff"
    Dialect dialect;

    // Locks the tag's row until the transaction ends: a piece of one run waits for another run's piece
    // of the same tag, so that no two pieces of a tag overlap in time.
    std::string lockTag(std::int64_t tagId) const;
    std::string insertState(std::int64_t tagId, platform::SysTime exportedTo) const;
    // Moves the tag's exported_to on from `from`; changes no row when another run moved it first.
    std::string updateState(std::int64_t tagId, platform::SysTime from, platform::SysTime to) const;
    // Deletes the tag's values in [start, end).
    std::string deleteValues(std::int64_t tagId, platform::SysTime start, platform::SysTime end) const;
    // The head of a multi-row insert, to which rows are added as "(...),(...)".
    static constexpr std::string_view insertValuesHead =
        "INSERT INTO tarvello_values (tag_id, utc, value, quality) VALUES ";
    // Appends one row's "(tag_id,utc,value,quality)". Throws std::runtime_error for a value the database
    // cannot hold (SQL Server's float has no NaN or infinity).
    void appendRow(std::string& sql, std::int64_t tagId, platform::SysTime utc, std::optional<double> value,
                   std::optional<std::int64_t> quality) const;
    std::string time(platform::SysTime t) const; // a time literal, quoted
};

Statements statementsFor(Dialect dialect);

// Collects a tag's values into batches. PostgreSQL takes each batch as three array parameters that
// unnest() turns into rows: its server reads them as fast as COPY reads a file, where a multi-row
// VALUES list costs it twice as much. SQL Server takes INSERT ... VALUES of at most kRowsPerInsert rows.
class BatchBuilder {
  public:
    BatchBuilder(const Statements& statements, std::int64_t tagId);
    // Throws std::runtime_error for a value that the database cannot hold.
    void add(platform::SysTime utc, std::optional<double> value, std::optional<std::int64_t> quality);
    int rows() const { return rows_; }
    bool full() const;
    Batch take(); // the batch so far; the builder starts the next one

  private:
    const Statements& statements_;
    std::int64_t tagId_;
    int rows_ = 0;
    std::string times_, values_, qualities_; // PostgreSQL's arrays, or SQL Server's VALUES in times_
};

// How the database writes a time: "yyyy-MM-dd HH:mm:ss.fff" (UTC) read back into a time.
std::optional<platform::SysTime> parseTime(std::string_view text);

} // namespace database
