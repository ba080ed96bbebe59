#include "station/StationBackend.h"

#include "datasources/DataError.h"
#include "datasources/Unicode.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "station/ArchiveRead.h"
#include "station/Faults.h"
#include "station/HostPath.h"
#include "station/Odbc.h"
#include "station/RuntimeTables.h"
#include "station/StationSql.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

namespace station {

using datasources::DataError;
using datasources::fromUtf16;
using datasources::fromUtf8;
using datasources::providerError;
using datasources::Session;
using datasources::toUtf8;
using datasources::Variant;
using datasources::VarType;
using runtime::Tags;
using runtime::Vals;
namespace {

// ADO's texts for a result set used without a current row, and for a column that does not exist.
const char* const kNoCurrentRow = "Either BOF or EOF is True, or the current record has been deleted. "
                                  "Requested operation requires a current record";
const char* const kNoColumn =
    "Item cannot be found in the collection corresponding to the requested name or ordinal";

std::wstring lowerAscii(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return out;
}

// key=value pairs separated by ";"; keys without case, values optionally in quotes.
std::map<std::wstring, std::wstring> connectionPairs(std::wstring_view text) {
    std::map<std::wstring, std::wstring> pairs;
    while (!text.empty()) {
        const auto end = text.find(L';');
        const std::wstring_view item = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        const auto equals = item.find(L'=');
        if (equals == std::wstring_view::npos) continue;
        std::wstring_view value = platform::trimmed(item.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        pairs.emplace(lowerAscii(platform::trimmed(item.substr(0, equals))), std::wstring(value));
    }
    return pairs;
}

std::string ansi(std::wstring_view text) {
    return platform::toAnsi(text);
}

// The instance WINCC on this machine: \WINCC, .\WINCC, (local)\WINCC or localhost\WINCC.
bool isLocalWinCC(std::wstring_view dataSource) {
    const auto slash = dataSource.rfind(L'\\');
    if (slash == std::wstring_view::npos || lowerAscii(dataSource.substr(slash + 1)) != L"wincc")
        return false;
    const std::wstring server = lowerAscii(dataSource.substr(0, slash));
    return server.empty() || server == L"." || server == L"(local)" || server == L"localhost" ||
           server == L"127.0.0.1";
}

// SQL Server's words, and the file that the stand-in looked for.
[[noreturn]] void cannotOpen(std::wstring_view database, const std::string& file = {}) {
    throw DataError("Cannot open database \"" + ansi(database) +
                    "\" requested by the login. The login failed" +
                    (file.empty() ? "" : " (no station file " + file + ")"));
}

void checkDatabaseName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L".." ||
        name.find_first_of(L"/\\:") != std::wstring_view::npos || name.find(L'\0') != std::wstring_view::npos)
        cannotOpen(name);
}

void injectedFault(faults::Point point) {
    unsigned long code = 0;
    if (faults::points().shouldFail(point, code)) throw providerError("", static_cast<std::uint32_t>(code));
}

Variant integer(std::int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX ? Variant::int32(static_cast<std::int32_t>(v))
                                            : Variant::int64(v);
}

// A statement's whole result, read at once: the SQL sources return a few rows each.
class MemoryRows : public Rows {
  public:
    MemoryRows(std::vector<std::vector<Variant>> rows, std::vector<Column> columns)
        : rows_(std::move(rows)), columns_(std::move(columns)) {}

    const std::vector<Column>& columns() const override { return columns_; }
    bool atEnd() const override { return pos_ >= rows_.size(); }
    void moveFirst() override { pos_ = 0; }
    std::int64_t rowCount() const override { return static_cast<std::int64_t>(rows_.size()); }
    Variant field(int index) override {
        if (atEnd()) throw DataError(kNoCurrentRow);
        if (index < 0 || static_cast<std::size_t>(index) >= columns_.size()) throw DataError(kNoColumn);
        return rows_[pos_][static_cast<std::size_t>(index)];
    }
    void moveNext() override {
        if (atEnd()) throw DataError(kNoCurrentRow);
        injectedFault(faults::Point::Fetch);
        ++pos_;
    }

  private:
    std::vector<std::vector<Variant>> rows_;
    std::vector<Column> columns_;
    std::size_t pos_ = 0;
};

Variant readColumn(odbc::Statement& statement, SQLUSMALLINT column, SQLSMALLINT sqlType) {
    SQLLEN indicator = 0;
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: {
        SQLBIGINT v = 0;
        statement.check(SQLGetData(statement.handle(), column, SQL_C_SBIGINT, &v, 0, &indicator),
                        "SQLGetData");
        if (indicator == SQL_NULL_DATA) return Variant::null();
        if (sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT) return Variant::fromSigned(VarType::Int16, v);
        return integer(v);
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
    default: {
        std::u16string text;
        char16_t chunk[2048];
        for (;;) {
            const SQLRETURN r =
                SQLGetData(statement.handle(), column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
            if (r == SQL_NO_DATA) break;
            statement.check(r, "SQLGetData");
            if (indicator == SQL_NULL_DATA) return Variant::null();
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

class SqlSession : public StationSession {
  public:
    explicit SqlSession(std::unique_ptr<odbc::Connection> db) : db_(std::move(db)) {}

    std::unique_ptr<Rows> query(const std::wstring& text) override {
        injectedFault(faults::Point::Query);
        const std::wstring sql = translateSql(text);
        odbc::Statement statement(*db_);
        try {
            statement.execute(sql);
        } catch (const DataError& e) {
            throw DataError(serverMessage(e.what()));
        }
        SQLSMALLINT columns = 0;
        statement.check(SQLNumResultCols(statement.handle(), &columns), "SQLNumResultCols");
        std::vector<SQLSMALLINT> types(static_cast<std::size_t>(columns));
        std::vector<Column> described;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            statement.check(SQLDescribeColW(statement.handle(), c, name, 256, &nameLength, &types[c - 1],
                                            &size, &decimals, &nullable),
                            "SQLDescribeCol");
            const auto length = static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 255));
            described.push_back({fromUtf16(std::u16string(reinterpret_cast<const char16_t*>(name), length)),
                                 columnType(types[c - 1])});
        }
        std::vector<std::vector<Variant>> rows;
        for (;;) {
            const SQLRETURN r = SQLFetch(statement.handle());
            if (r == SQL_NO_DATA) break;
            statement.check(r, "SQLFetch");
            std::vector<Variant>& row = rows.emplace_back();
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
                row.push_back(readColumn(statement, c, types[c - 1]));
        }
        return std::make_unique<MemoryRows>(std::move(rows), std::move(described));
    }

  private:
    std::unique_ptr<odbc::Connection> db_;
};

// A tag's values in a time range, streamed in blocks of rows: memory stays the same whatever the
// number of rows. Columns: 0 value id, 1 time stamp, 2 value, 3 quality, 4 flags.
class ArchiveRows : public Rows {
  public:
    ArchiveRows(std::shared_ptr<odbc::Connection> db, std::int64_t tag, platform::SysTime begin,
                platform::SysTime end)
        : db_(std::move(db)), rows_(*db_), tag_(tag) {
        const std::string range = std::string(" FROM ") + Vals::table + " WHERE " + Vals::tag + " = " +
                                  std::to_string(tag) + " AND " + Vals::time + " BETWEEN " +
                                  std::to_string(runtime::storedTime(begin)) + " AND " +
                                  std::to_string(runtime::storedTime(end));
        {
            odbc::Statement count(*db_);
            count.execute(fromUtf8("SELECT count(*)" + range));
            SQLBIGINT n = 0;
            SQLLEN indicator = 0;
            count.check(SQLFetch(count.handle()), "SQLFetch");
            count.check(SQLGetData(count.handle(), 1, SQL_C_SBIGINT, &n, 0, &indicator), "SQLGetData");
            count_ = n;
        }
        select_ = fromUtf8(std::string("SELECT ") + Vals::time + ", " + Vals::value + range + " ORDER BY " +
                           Vals::time);
        const SQLHSTMT h = rows_.handle();
        rows_.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0),
                    "SQLSetStmtAttr");
        rows_.check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), "SQLSetStmtAttr");
        rows_.check(SQLBindCol(h, 1, SQL_C_SBIGINT, times_, 0, timeIndicators_), "SQLBindCol");
        rows_.check(SQLBindCol(h, 2, SQL_C_SBIGINT, values_, 0, valueIndicators_), "SQLBindCol");
        start();
    }

    // The archive provider's columns.
    const std::vector<Column>& columns() const override {
        static const std::vector<Column> columns = {{L"ValueID", ColumnType::Integer},
                                                    {L"TimeStamp", ColumnType::Date},
                                                    {L"RealValue", ColumnType::Double},
                                                    {L"Quality", ColumnType::Integer},
                                                    {L"Flags", ColumnType::Integer}};
        return columns;
    }

    bool atEnd() const override { return pos_ >= fetched_; }

    void moveFirst() override {
        if (row_ == 0) return;
        rows_.close();
        start();
    }

    std::int64_t rowCount() const override { return count_; }

    Variant field(int index) override {
        if (atEnd()) throw DataError(kNoCurrentRow);
        switch (index) {
        case 1:
            return Variant::date(platform::dayCount(runtime::fromStoredTime(times_[pos_])));
        case 2:
            return valueIndicators_[pos_] == SQL_NULL_DATA
                       ? Variant::null()
                       : Variant::real(std::bit_cast<double>(static_cast<std::int64_t>(values_[pos_])));
        case 0:
            return integer(extra(0));
        case 3:
            return integer(extra(1));
        case 4:
            return integer(extra(2));
        default:
            throw DataError(kNoColumn);
        }
    }

    void moveNext() override {
        if (atEnd()) throw DataError(kNoCurrentRow);
        injectedFault(faults::Point::Fetch);
        ++row_;
        extrasRow_ = -1;
        if (++pos_ == fetched_) fetchBlock();
    }

  private:
    static constexpr SQLULEN kBlock = 512;

    void start() {
        rows_.execute(select_);
        row_ = 0;
        extrasRow_ = -1;
        fetchBlock();
    }

    void fetchBlock() {
        pos_ = 0;
        const SQLRETURN r = SQLFetchScroll(rows_.handle(), SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) {
            fetched_ = 0;
            return;
        }
        rows_.check(r, "SQLFetchScroll");
    }

    // The columns the export does not read are looked up only when asked for.
    std::int64_t extra(int which) {
        if (extrasRow_ != row_) {
            if (!extrasQuery_) extrasQuery_ = std::make_unique<odbc::Statement>(*db_);
            odbc::Statement& q = *extrasQuery_;
            q.close();
            q.execute(fromUtf8(std::string("SELECT ") + Vals::id + ", " + Vals::quality + ", " + Vals::flags +
                               " FROM " + Vals::table + " WHERE " + Vals::tag + " = " + std::to_string(tag_) +
                               " AND " + Vals::time + " = " + std::to_string(times_[pos_])));
            q.check(SQLFetch(q.handle()), "SQLFetch");
            for (SQLUSMALLINT c = 1; c <= 3; ++c) {
                SQLBIGINT v = 0;
                SQLLEN indicator = 0;
                q.check(SQLGetData(q.handle(), c, SQL_C_SBIGINT, &v, 0, &indicator), "SQLGetData");
                extras_[c - 1] = v;
            }
            extrasRow_ = row_;
        }
        return extras_[which];
    }

    std::shared_ptr<odbc::Connection> db_;
    odbc::Statement rows_;
    std::unique_ptr<odbc::Statement> extrasQuery_;
    std::wstring select_;
    std::int64_t tag_;
    std::int64_t count_ = 0;
    std::int64_t row_ = 0; // rows moved past since the first
    SQLULEN fetched_ = 0;
    SQLULEN pos_ = 0;
    SQLBIGINT times_[kBlock];
    SQLBIGINT values_[kBlock];
    SQLLEN timeIndicators_[kBlock];
    SQLLEN valueIndicators_[kBlock];
    std::int64_t extrasRow_ = -1;
    std::int64_t extras_[3] = {};
};

class ArchiveSession : public StationSession {
  public:
    ArchiveSession(std::shared_ptr<odbc::Connection> db, std::wstring project)
        : db_(std::move(db)), project_(std::move(project)) {}

    std::unique_ptr<Rows> query(const std::wstring& text) override {
        injectedFault(faults::Point::Query);
        const ArchiveReadParse parsed = parseArchiveRead(text);
        if (!parsed.read)
            throw DataError("Invalid archive command at position " + std::to_string(parsed.position) + ": " +
                            parsed.error + " (" + ansi(text) + ")");
        const ArchiveRead& read = *parsed.read;
        return std::make_unique<ArchiveRows>(db_, tagId(read), read.begin, read.end);
    }

  private:
    // Names compare as SQL Server compares them: trailing blanks do not count.
    std::int64_t tagId(const ArchiveRead& read) {
        odbc::Statement q(*db_);
        try {
            const auto sameName = [](const char* column, const std::wstring& name) {
                return L"rtrim(" + fromUtf8(column) + L") = rtrim(" + sqlLiteral(name) + L")";
            };
            q.execute(fromUtf8(std::string("SELECT ") + Tags::id + " FROM " + Tags::table) + L" WHERE " +
                      sameName(Tags::archive, read.archive) + L" AND " + sameName(Tags::name, read.tag) +
                      L" LIMIT 1");
        } catch (const DataError& e) {
            throw DataError(serverMessage(e.what()));
        }
        const SQLRETURN r = SQLFetch(q.handle());
        if (r == SQL_NO_DATA)
            throw DataError("Tag \"" + ansi(read.archive) + "\\" + ansi(read.tag) +
                            "\" not found in project " + ansi(project_));
        q.check(r, "SQLFetch");
        SQLBIGINT id = 0;
        SQLLEN indicator = 0;
        q.check(SQLGetData(q.handle(), 1, SQL_C_SBIGINT, &id, 0, &indicator), "SQLGetData");
        return id;
    }

    std::shared_ptr<odbc::Connection> db_;
    std::wstring project_;
};

} // namespace

StationSource resolveStationSource(std::wstring_view connectionString) {
    const auto pairs = connectionPairs(connectionString);
    auto value = [&](const wchar_t* key) -> std::wstring {
        const auto it = pairs.find(key);
        return it == pairs.end() ? std::wstring() : it->second;
    };
    const std::wstring provider = value(L"provider");
    const std::wstring kind = lowerAscii(provider);
    StationSource source;
    if (kind == L"sqloledb" || kind == L"sqloledb.1") {
        source.database = value(L"initial catalog");
        if (source.database.empty()) source.database = L"master";
    } else if (kind == L"winccoledbprovider" || kind == L"winccoledbprovider.1") {
        source.archive = true;
        source.database = value(L"catalog");
        if (source.database.empty())
            throw DataError("The archive provider needs a project: the connection string names no Catalog");
    } else if (provider.empty()) {
        throw DataError("The connection string names no provider");
    } else {
        throw DataError("Provider \"" + ansi(provider) +
                        "\" cannot be found. It may not be properly installed");
    }
    const std::wstring dataSource = value(L"data source");
    if (!isLocalWinCC(dataSource))
        throw DataError("SQL Server \"" + ansi(dataSource) + "\" does not exist or access denied");
    checkDatabaseName(source.database);
    return source;
}

std::unique_ptr<StationSession> openStation(const std::string& folder, const std::wstring& connectionString) {
    const StationSource source = resolveStationSource(connectionString);
    const std::wstring file = lowerAscii(source.database) == L"master" ? L"master" : source.database;
    const std::string path = folder + "/" + toUtf8(file) + ".sqlite";
    std::unique_ptr<odbc::Connection> db;
    try {
        db = std::make_unique<odbc::Connection>(odbc::sqliteConnectionString(path, true));
    } catch (const DataError&) {
        cannotOpen(source.database, path);
    }
    if (source.archive) return std::make_unique<ArchiveSession>(std::move(db), source.database);
    return std::make_unique<SqlSession>(std::move(db));
}

std::unique_ptr<StationSession> openEnvironmentStation(const std::wstring& connectionString) {
    const std::string folder = stationFolderSetting();
    if (folder.empty()) throw DataError("TARVELLO_STATION is not set: the stand-in station needs its folder");
    return openStation(folder, connectionString);
}

datasources::Backend& environmentBackend() {
    class Environment : public datasources::Backend {
      public:
        std::unique_ptr<Session> open(const std::wstring& connectionString,
                                      datasources::CursorLocation) override {
            return openEnvironmentStation(connectionString);
        }
    };
    static Environment backend;
    return backend;
}

void useAsDefaultBackend() {
#ifndef _WIN32
    datasources::setDefaultBackend(&environmentBackend());
#endif
}

} // namespace station
