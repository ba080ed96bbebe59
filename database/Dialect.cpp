/*
 * Holds the SQL for each dialect: table shapes and CREATE statements, catalog and tag queries, and
 * statements that lock a tag, move its exported_to and delete a time range. Times and numbers in
 * these are literals formatted here. BatchBuilder turns one tag's values into Batches. For SQL
 * Server a Batch is a multi-row INSERT ... VALUES text. For PostgreSQL it is three array texts
 * bound as parameters to an INSERT ... SELECT over unnest(). A BatchBuilder keeps a reference to
 * its Statements, which must outlive it.
 */
#include "database/Dialect.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace database {

// Exact, case-sensitive matches of the driver's DBMS name; any other name gives nothing.
std::optional<Dialect> dialectOf(std::string_view dbmsName) {
    if (dbmsName == "PostgreSQL") return Dialect::PostgreSql;
    if (dbmsName == "Microsoft SQL Server") return Dialect::SqlServer;
    return std::nullopt;
}

const std::vector<TableShape>& tableShapes() {
    // Built once on the first call; the column lists are in the order that checkTables compares
    // against.
    static const std::vector<TableShape> shapes = {
        {kTagsTable, {"tag_id", "server", "project", "archive", "tag", "comment"}},
        {kValuesTable, {"tag_id", "utc", "value", "quality"}},
        {kStateTable, {"tag_id", "exported_to"}},
    };
    return shapes;
}

namespace {

const char* const kTableList = "('tarvello_tags', 'tarvello_values', 'tarvello_state')";

// Writes the last `digits` decimal digits right to left, zero-padded: 7 with 3 digits gives "007",
// and 2024 with 2 gives "24".
void appendDigits(std::string& out, int value, int digits) {
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = static_cast<char>('0' + value % 10);
    out.append(text, static_cast<std::size_t>(digits));
}

// 'yyyy-MM-dd HH:mm:ss.fff' with the separator between date and time that the dialect reads in every
// language setting, and PostgreSQL's zone.
void appendTime(std::string& out, Dialect dialect, platform::SysTime t) {
    const platform::CivilFields f = platform::civilFields(t);
    out.push_back('\'');
    appendDigits(out, f.year, 4);
    out.push_back('-');
    appendDigits(out, f.month, 2);
    out.push_back('-');
    appendDigits(out, f.day, 2);
    // SQL Server reads yyyy-mm-dd hh:mm:ss as ydm under some DATEFORMAT settings; ISO 8601's T never.
    out.push_back(dialect == Dialect::SqlServer ? 'T' : ' ');
    appendDigits(out, f.hour, 2);
    out.push_back(':');
    appendDigits(out, f.minute, 2);
    out.push_back(':');
    appendDigits(out, f.second, 2);
    out.push_back('.');
    appendDigits(out, f.millisecond, 3);
    // The offset marks the literal as UTC for timestamptz whatever the session zone. This gives
    // '2024-01-05 13:04:09.007+00' for PostgreSQL and '2024-01-05T13:04:09.007' for SQL Server.
    if (dialect == Dialect::PostgreSql) out.append("+00");
    out.push_back('\'');
}

} // namespace

std::string Statements::time(platform::SysTime t) const {
    std::string out;
    appendTime(out, dialect, t);
    return out;
}

std::vector<std::string> Statements::create(const char* table) const {
    const std::string_view name(table);
    const bool pg = dialect == Dialect::PostgreSql;
    // Returns one statement for the tags and state tables, and two, the table then its index, for
    // the values table. Any name other than the tags or values table gets the state table.
    if (name == kTagsTable) {
        // SQL Server's unique keys hold at most 1700 bytes: four names of 200 characters.
        const char* name = pg ? "text" : "nvarchar(200)";
        const std::string n(name);
        // tag_id has no default, so insertTag computes it. The UNIQUE constraint is what makes a
        // concurrent duplicate insert fail with class 23.
        return {"CREATE TABLE tarvello_tags (tag_id integer NOT NULL PRIMARY KEY, server " + n +
                " NOT NULL, project " + n + " NOT NULL, archive " + n + " NOT NULL, tag " + n +
                " NOT NULL, comment " + (pg ? "text" : "nvarchar(max)") +
                " NULL, CONSTRAINT tarvello_tags_names UNIQUE (server, project, archive, tag))"};
    }
    if (name == kValuesTable)
        return {std::string("CREATE TABLE tarvello_values (tag_id integer NOT NULL, utc ") +
                    (pg ? "timestamp(3) with time zone" : "datetime2(3)") + " NOT NULL, value " +
                    (pg ? "double precision" : "float") + " NULL, quality bigint NULL)",
                "CREATE INDEX tarvello_values_tag_utc ON tarvello_values (tag_id, utc)"};
    return {std::string("CREATE TABLE tarvello_state (tag_id integer NOT NULL PRIMARY KEY, exported_to ") +
            (pg ? "timestamp(3) with time zone" : "datetime2(3)") + " NOT NULL)"};
}

std::string Statements::lockTag(std::int64_t tagId) const {
    // Setting the key to itself changes nothing but takes the row's write lock until commit or
    // rollback; an unknown id locks nothing.
    return "UPDATE tarvello_tags SET tag_id = tag_id WHERE tag_id = " + std::to_string(tagId);
}

std::string Statements::insertState(std::int64_t tagId, platform::SysTime exportedTo) const {
    return "INSERT INTO tarvello_state (tag_id, exported_to) VALUES (" + std::to_string(tagId) + ", " +
           time(exportedTo) + ")";
}

std::string Statements::updateState(std::int64_t tagId, platform::SysTime from, platform::SysTime to) const {
    // Exact equality on the stored time, with millisecond precision in both the literal and the
    // column, so the update changes zero rows once another run has moved it.
    return "UPDATE tarvello_state SET exported_to = " + time(to) +
           " WHERE tag_id = " + std::to_string(tagId) + " AND exported_to = " + time(from);
}

std::string Statements::deleteValues(std::int64_t tagId, platform::SysTime start,
                                     platform::SysTime end) const {
    // Half-open: a value exactly at end stays, so adjacent windows neither overlap nor leave a
    // gap.
    return "DELETE FROM tarvello_values WHERE tag_id = " + std::to_string(tagId) +
           " AND utc >= " + time(start) + " AND utc < " + time(end);
}

void Statements::appendRow(std::string& sql, std::int64_t tagId, platform::SysTime utc,
                           std::optional<double> value, std::optional<std::int64_t> quality) const {
    char text[32];
    sql.push_back('(');
    // to_chars returns the end of what it wrote; 32 characters hold any int64 or the shortest
    // scientific double.
    sql.append(text, std::to_chars(text, text + sizeof text, tagId).ptr);
    sql.push_back(',');
    appendTime(sql, dialect, utc);
    sql.push_back(',');
    if (!value) {
        sql.append("NULL");
    } else if (std::isfinite(*value)) {
        // Scientific, so that SQL Server reads a float and not a decimal of limited precision; the
        // shortest digits that read back as the same double.
        sql.append(text, std::to_chars(text, text + sizeof text, *value, std::chars_format::scientific).ptr);
    } else if (dialect == Dialect::PostgreSql) {
        // PostgreSQL's float reads these quoted texts as its special values.
        sql.append(std::isnan(*value) ? "'NaN'" : *value > 0 ? "'Infinity'" : "'-Infinity'");
    } else {
        throw std::runtime_error("SQL Server's float holds no NaN or infinity: the value at " +
                                 platform::isoText(utc) + " UTC cannot be stored");
    }
    sql.push_back(',');
    if (quality)
        sql.append(text, std::to_chars(text, text + sizeof text, *quality).ptr);
    else
        sql.append("NULL");
    sql.push_back(')');
}

BatchBuilder::BatchBuilder(const Statements& statements, std::int64_t tagId)
    : statements_(statements), tagId_(tagId) {}

bool BatchBuilder::full() const {
    // The thresholds are 5000 rows for PostgreSQL's arrays and 1000 for SQL Server's VALUES list.
    return rows_ >= (statements_.dialect == Dialect::PostgreSql ? kRowsPerArrays : kRowsPerInsert);
}

void BatchBuilder::add(platform::SysTime utc, std::optional<double> value,
                       std::optional<std::int64_t> quality) {
    if (statements_.dialect == Dialect::SqlServer) {
        // A new statement starts here after take() moved the text out. As rows follow it reads
        // "INSERT ... VALUES (7,'...',1.5e+00,192),(7,...)".
        if (rows_ == 0)
            times_.assign(Statements::insertValuesHead);
        else
            times_.push_back(',');
        statements_.appendRow(times_, tagId_, utc, value, quality);
        ++rows_;
        return;
    }
    // Array literals: {"2024-01-01 00:00:00.000+00",...}, {1.5e+00,NULL,NaN,...}, {192,...}.
    const char separator = rows_ == 0 ? '{' : ',';
    times_.push_back(separator);
    std::string time;
    appendTime(time, Dialect::PostgreSql, utc);
    // Array elements are double-quoted, so the literal's single quotes are replaced: "2024-01-05
    // 13:04:09.007+00".
    time.front() = time.back() = '"';
    times_.append(time);
    values_.push_back(separator);
    char text[32];
    // An unquoted NULL is a null element; NaN and Infinity are read by the float8[] input.
    if (!value)
        values_.append("NULL");
    else if (std::isnan(*value))
        values_.append("NaN");
    else if (std::isinf(*value))
        values_.append(*value > 0 ? "Infinity" : "-Infinity");
    else
        values_.append(text,
                       std::to_chars(text, text + sizeof text, *value, std::chars_format::scientific).ptr);
    qualities_.push_back(separator);
    if (quality)
        qualities_.append(text, std::to_chars(text, text + sizeof text, *quality).ptr);
    else
        qualities_.append("NULL");
    ++rows_;
}

Batch BatchBuilder::take() {
    Batch batch;
    batch.rows = rows_;
    // An empty builder gives a batch with no text, which Piece::flush never sends.
    if (rows_ == 0) return batch;
    if (statements_.dialect == Dialect::SqlServer) {
        // SQL Server's batch is complete SQL with no parameters.
        batch.sql = std::move(times_);
    } else {
        // The tag id is a literal. The three '?' take times_, values_ and qualities_ in that
        // order, and unnest pairs their elements by position.
        batch.sql = "INSERT INTO tarvello_values (tag_id, utc, value, quality) SELECT " +
                    std::to_string(tagId_) +
                    ", t, v, q FROM unnest(?::timestamptz[], ?::float8[], ?::bigint[]) AS u(t, v, q)";
        times_.push_back('}');
        values_.push_back('}');
        qualities_.push_back('}');
        batch.parameters = {std::move(times_), std::move(values_), std::move(qualities_)};
    }
    // Moved-from strings hold unspecified contents, so each is reset to empty before the next
    // batch.
    times_ = values_ = qualities_ = std::string();
    rows_ = 0;
    return batch;
}

Statements statementsFor(Dialect dialect) {
    Statements s;
    s.dialect = dialect;
    // findTag and insertTag take the four names in the same order, as tag() binds them. In
    // insertTag, COALESCE gives id 1 for an empty table.
    s.findTag = "SELECT tag_id, comment FROM tarvello_tags WHERE server = ? AND project = ? AND archive = ? "
                "AND tag = ?";
    // The next free id, taken in the insert itself; two runs that take the same one collide on the key,
    // and the one that loses looks again.
    s.insertTag = "INSERT INTO tarvello_tags (tag_id, server, project, archive, tag, comment) "
                  "SELECT COALESCE(MAX(tag_id), 0) + 1, ?, ?, ?, ?, ? FROM tarvello_tags";
    s.updateComment = "UPDATE tarvello_tags SET comment = ? WHERE tag_id = ?";
    if (dialect == Dialect::PostgreSql) {
        s.session = {"SET TIME ZONE 'UTC'"};
        s.columns = std::string("SELECT table_name, column_name FROM information_schema.columns "
                                "WHERE table_schema = current_schema() AND table_name IN ") +
                    kTableList + " ORDER BY table_name, ordinal_position";
        // Formats in UTC without a zone, matching the "yyyy-MM-dd HH:mm:ss.fff" that parseTime
        // reads.
        s.readState = "SELECT to_char(exported_to AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') "
                      "FROM tarvello_state WHERE tag_id = ?";
    } else {
        // An error rolls the whole transaction back, never only the statement.
        s.session = {"SET XACT_ABORT ON"};
        s.columns = std::string("SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                                "WHERE TABLE_SCHEMA = SCHEMA_NAME() AND TABLE_NAME IN ") +
                    kTableList + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
        // Style 121: yyyy-mm-dd hh:mi:ss.mmm, whatever the language.
        s.readState = "SELECT CONVERT(varchar(23), exported_to, 121) FROM tarvello_state WHERE tag_id = ?";
    }
    return s;
}

std::optional<platform::SysTime> parseTime(std::string_view text) {
    // Delegates to the platform's ISO parser; a text it cannot read gives nothing.
    return platform::parseIsoText(text);
}

} // namespace database
