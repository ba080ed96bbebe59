// The SQL session: SQL Server's dialect against one database of the instance, its rows read one at a
// time as they are asked for.
#include "station/Provider.h"

#include "datasources/DataError.h"
#include "station/Faults.h"
#include "station/ProviderValues.h"
#include "station/StationSql.h"
#include "station/Unicode.h"

#include <algorithm>
#include <vector>

namespace station {

using datasources::DataError;
using datasources::Variant;
using datasources::VarType;

namespace {

// Reads one column of the current row as the Variant its SQL type calls for. Tinyints and
// smallints become Int16; bits, integers and bigints go through integer(), which picks a 32-bit
// value when it fits. A bigint of 5 thus becomes an int32. Floating and exact numerics are fetched
// as doubles.
Variant readColumn(odbc::Statement& statement, SQLUSMALLINT column, SQLSMALLINT sqlType) {
    SQLLEN indicator = 0;
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: {
        const std::optional<std::int64_t> v = statement.integer(column);
        if (!v) return Variant::null();
        if (sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT) return Variant::fromSigned(VarType::Int16, *v);
        return integer(*v);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
        double v = 0;
        statement.check(SQLGetData(statement.handle(), column, SQL_C_DOUBLE, &v, 0, &indicator),
                        "SQLGetData");
        return indicator == SQL_NULL_DATA ? Variant::null() : Variant::real(v);
    }
    // Any other type is read as UTF-16 text, chunk by chunk. SQL_SUCCESS_WITH_INFO means the chunk
    // was cut short and more follows.
    default: {
        std::u16string text;
        char16_t chunk[2048];
        for (;;) {
            const SQLRETURN r =
                SQLGetData(statement.handle(), column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
            // SQL_NO_DATA comes when an earlier chunk already returned the rest.
            if (r == SQL_NO_DATA) break;
            statement.check(r, "SQLGetData");
            if (indicator == SQL_NULL_DATA) return Variant::null();
            // The indicator counts bytes and one slot holds the terminator. With 6000 bytes left
            // (3000 characters), this chunk takes 2047 and the loop goes on; SQL_NO_TOTAL also
            // takes a full chunk.
            const std::size_t room = sizeof chunk / sizeof chunk[0] - 1;
            const std::size_t got =
                indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / 2 > room
                    ? room
                    : static_cast<std::size_t>(indicator) / 2;
            text.append(chunk, got);
            if (r == SQL_SUCCESS) break;
        }
        return Variant::text(fromUtf16(text));
    }
    }
}

// The types columns report. Any type not listed is VarWChar, as readColumn also reads it as text.
ColumnType columnType(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_BIT:
        return ColumnType::SmallInt;
    case SQL_INTEGER:
        return ColumnType::Integer;
    case SQL_BIGINT:
        return ColumnType::BigInt;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return ColumnType::Double;
    default:
        return ColumnType::VarWChar;
    }
}

// A statement's rows, fetched one at a time as they are asked for.
class SqlStream : public RowStream {
  public:
    // The constructor runs the statement, describes its columns, and fetches the first row, so
    // atEnd and field are valid at once.
    SqlStream(std::shared_ptr<odbc::Connection> db, const std::wstring& sql)
        : db_(std::move(db)), statement_(*db_) {
        try {
            statement_.execute(sql);
        } catch (const DataError& e) {
            // Driver errors are thrown again with the text serverMessage makes from them.
            throw DataError(serverMessage(e.wideText()));
        }
        SQLSMALLINT columns = 0;
        statement_.check(SQLNumResultCols(statement_.handle(), &columns), "SQLNumResultCols");
        types_.resize(static_cast<std::size_t>(columns));
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            statement_.check(SQLDescribeColW(statement_.handle(), c, name, 256, &nameLength, &types_[c - 1],
                                             &size, &decimals, &nullable),
                             "SQLDescribeCol");
            // The driver may report a longer name than the 256-slot buffer holds; the length is
            // clamped to the 255 characters actually there.
            const auto length = static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 255));
            columns_.push_back({fromUtf16(std::u16string(reinterpret_cast<const char16_t*>(name), length)),
                                columnType(types_[c - 1])});
        }
        // Only a statement with columns has a cursor to fetch from.
        if (hasResult()) fetch();
    }

    // A statement without columns (DDL, a transaction's begin, a batch of comments) has no result set.
    bool hasResult() const { return !columns_.empty(); }

    const std::vector<Column>& columns() const override { return columns_; }
    bool atEnd() const override { return end_; }
    Variant field(int index) override {
        if (end_) noCurrentRow();
        if (index < 0 || static_cast<std::size_t>(index) >= row_.size()) noColumn();
        return row_[static_cast<std::size_t>(index)];
    }
    void moveNext() override {
        if (end_) noCurrentRow();
        // The fault point fires before fetching, so an armed Fetch fault leaves the current row as
        // it was.
        injectedFault(faults::Point::Fetch);
        fetch();
    }

  private:
    void fetch() {
        // Cleared first, so at the end the row stays empty.
        row_.clear();
        if (!statement_.fetch()) {
            end_ = true;
            return;
        }
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(types_.size()); ++c)
            row_.push_back(readColumn(statement_, c, types_[c - 1]));
    }

    // Declared before statement_, so the connection is built first and destroyed after the
    // statement that uses it.
    std::shared_ptr<odbc::Connection> db_;
    odbc::Statement statement_;
    std::vector<SQLSMALLINT> types_;
    std::vector<Column> columns_;
    std::vector<Variant> row_; // the current row
    bool end_ = false;
};

// SQL against one database of the instance. It answers at once: the slow setting is the archive
// provider's alone.
class SqlProvider : public Provider {
  public:
    explicit SqlProvider(std::shared_ptr<odbc::Connection> db) : db_(std::move(db)) {}

    // The timeout is ignored. The Query fault fires before the text is translated. A statement
    // with no result set is dropped here and answered with nullptr.
    std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds) override {
        injectedFault(faults::Point::Query);
        auto rows = std::make_unique<SqlStream>(db_, translateSql(text));
        if (!rows->hasResult()) return nullptr;
        return rows;
    }

  private:
    std::shared_ptr<odbc::Connection> db_;
};

} // namespace

std::shared_ptr<Provider> sqlProvider(std::shared_ptr<odbc::Connection> db) {
    return std::make_shared<SqlProvider>(std::move(db));
}

} // namespace station
