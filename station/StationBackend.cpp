#include "station/StationBackend.h"

#include "datasources/DataError.h"
#include "datasources/Unicode.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Text.h"
#include "station/ArchiveRead.h"
#include "station/ExecuteTime.h"
#include "station/Faults.h"
#include "station/HostPath.h"
#include "station/Odbc.h"
#include "station/RuntimeTables.h"
#include "station/StationSql.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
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

// SQL Server's OLE DB provider's words for a server that it cannot reach, with E_FAIL
// (https://jeffpar.github.io/kbarchive/kb/311/Q311836 gives the ODBC driver's; the OLE DB provider's
// network library names itself DBNETLIB).
[[noreturn]] void unreachable() {
    throw DataError("[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied",
                    0x80004005);
}

// The server whose instance WINCC the data source names: empty for this machine (\WINCC, .\WINCC,
// (local)\WINCC, localhost\WINCC), else its name. The stand-in has no other instance.
std::wstring serverOfWinCC(std::wstring_view dataSource) {
    const auto slash = dataSource.rfind(L'\\');
    if (slash == std::wstring_view::npos || lowerAscii(dataSource.substr(slash + 1)) != L"wincc")
        unreachable();
    const std::wstring_view server = dataSource.substr(0, slash);
    const std::wstring lower = lowerAscii(server);
    if (lower.empty() || lower == L"." || lower == L"(local)" || lower == L"localhost" ||
        lower == L"127.0.0.1")
        return {};
    // The name becomes a folder's: nothing that leaves servers/.
    if (server == L".." || server.find_first_of(L"/\\:") != std::wstring_view::npos ||
        server.find(L'\0') != std::wstring_view::npos)
        unreachable();
    return std::wstring(server);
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

// A statement's rows, fetched one at a time as they are asked for.
class SqlStream : public RowStream {
  public:
    SqlStream(std::shared_ptr<odbc::Connection> db, const std::wstring& sql)
        : db_(std::move(db)), statement_(*db_) {
        try {
            statement_.execute(sql);
        } catch (const DataError& e) {
            throw DataError(serverMessage(e.what()));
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
            const auto length = static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 255));
            columns_.push_back({fromUtf16(std::u16string(reinterpret_cast<const char16_t*>(name), length)),
                                columnType(types_[c - 1])});
        }
        fetch();
    }

    const std::vector<Column>& columns() const override { return columns_; }
    bool atEnd() const override { return end_; }
    Variant field(int index) override {
        if (end_) noCurrentRow();
        if (index < 0 || static_cast<std::size_t>(index) >= row_.size()) noColumn();
        return row_[static_cast<std::size_t>(index)];
    }
    void moveNext() override {
        if (end_) noCurrentRow();
        injectedFault(faults::Point::Fetch);
        fetch();
    }

  private:
    void fetch() {
        row_.clear();
        const SQLRETURN r = SQLFetch(statement_.handle());
        if (r == SQL_NO_DATA) {
            end_ = true;
            return;
        }
        statement_.check(r, "SQLFetch");
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(types_.size()); ++c)
            row_.push_back(readColumn(statement_, c, types_[c - 1]));
    }

    std::shared_ptr<odbc::Connection> db_;
    odbc::Statement statement_;
    std::vector<SQLSMALLINT> types_;
    std::vector<Column> columns_;
    std::vector<Variant> row_; // the current row
    bool end_ = false;
};

} // namespace

// What serves a connection: runs a command, each time it is asked to, into a stream of its rows.
class Provider {
  public:
    virtual ~Provider() = default;
    virtual std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds timeout) = 0;
};

namespace {

// SQL against one database of the instance. It answers at once: the slow setting is the archive
// provider's alone.
class SqlProvider : public Provider {
  public:
    explicit SqlProvider(std::shared_ptr<odbc::Connection> db) : db_(std::move(db)) {}

    std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds) override {
        injectedFault(faults::Point::Query);
        return std::make_unique<SqlStream>(db_, translateSql(text));
    }

  private:
    std::shared_ptr<odbc::Connection> db_;
};

// A tag's values in a time range: one statement, streamed in blocks of rows with all five columns
// bound, so that memory stays the same whatever the number of rows and the first row comes at once.
// Columns: 0 value id, 1 time stamp, 2 value, 3 quality, 4 flags.
class ArchiveStream : public RowStream {
  public:
    ArchiveStream(std::shared_ptr<odbc::Connection> db, std::int64_t tag, platform::SysTime begin,
                  platform::SysTime end)
        : db_(std::move(db)), rows_(*db_), extras_(*db_), tag_(std::to_string(tag)) {
        bindBlock(rows_, &fetched_, {kTime, kValue});
        bindBlock(extras_, &extrasFetched_, {kId, kQuality, kFlags});
        // The key (tag, time) orders the rows: no sort runs before the first one.
        rows_.execute(fromUtf8(std::string("SELECT ") + Vals::time + ", " + Vals::value + " FROM " +
                               Vals::table + " WHERE " + Vals::tag + " = " + tag_ + " AND " + Vals::time +
                               " BETWEEN " + std::to_string(runtime::storedTime(begin)) + " AND " +
                               std::to_string(runtime::storedTime(end)) + " ORDER BY " + Vals::time));
        fetchBlock();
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

    Variant field(int index) override {
        if (atEnd()) noCurrentRow();
        if (index < 0 || index >= kColumns) noColumn();
        const auto c = static_cast<std::size_t>(index);
        if (c != kTime && c != kValue) fetchExtras();
        if (indicators_[c][pos_] == SQL_NULL_DATA) return Variant::null();
        const std::int64_t v = values_[c][pos_];
        switch (index) {
        case 1:
            return Variant::date(platform::dayCount(runtime::fromStoredTime(v)));
        case 2:
            return Variant::real(std::bit_cast<double>(v));
        default:
            return integer(v);
        }
    }

    void moveNext() override {
        if (atEnd()) noCurrentRow();
        injectedFault(faults::Point::Fetch);
        if (++pos_ == fetched_) fetchBlock();
    }

  private:
    static constexpr SQLULEN kBlock = 512;
    static constexpr int kColumns = 5;
    enum : std::size_t { kId, kTime, kValue, kQuality, kFlags };

    // Rows of a statement come kBlock at a time into the arrays of the given columns.
    void bindBlock(odbc::Statement& statement, SQLULEN* fetched, std::initializer_list<std::size_t> columns) {
        const SQLHSTMT h = statement.handle();
        statement.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0),
                        "SQLSetStmtAttr");
        statement.check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0), "SQLSetStmtAttr");
        SQLUSMALLINT number = 1;
        for (std::size_t c : columns)
            statement.check(SQLBindCol(h, number++, SQL_C_SBIGINT, values_[c], 0, indicators_[c]),
                            "SQLBindCol");
    }

    void fetchBlock() {
        pos_ = 0;
        ++block_;
        const SQLRETURN r = SQLFetchScroll(rows_.handle(), SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) {
            fetched_ = 0;
            return;
        }
        rows_.check(r, "SQLFetchScroll");
    }

    // The value id, quality and flags of the block's rows, by one statement over the block's time stamps,
    // the first time one of them is asked for. The driver turns every value it hands over into text and
    // back: the export, which reads the time stamp and the value only, pays for those two alone.
    void fetchExtras() {
        if (extrasBlock_ == block_) return;
        extras_.close();
        extras_.execute(fromUtf8(std::string("SELECT ") + Vals::id + ", " + Vals::quality + ", " +
                                 Vals::flags + " FROM " + Vals::table + " WHERE " + Vals::tag + " = " + tag_ +
                                 " AND " + Vals::time + " BETWEEN " + std::to_string(values_[kTime][0]) +
                                 " AND " + std::to_string(values_[kTime][fetched_ - 1]) + " ORDER BY " +
                                 Vals::time));
        const SQLRETURN r = SQLFetchScroll(extras_.handle(), SQL_FETCH_NEXT, 0);
        if (r != SQL_NO_DATA) extras_.check(r, "SQLFetchScroll");
        if (r == SQL_NO_DATA || extrasFetched_ != fetched_)
            throw DataError("The archive's rows changed while they were read");
        extrasBlock_ = block_;
    }

    std::shared_ptr<odbc::Connection> db_;
    odbc::Statement rows_;
    odbc::Statement extras_;
    std::string tag_;
    SQLULEN fetched_ = 0;
    SQLULEN extrasFetched_ = 0;
    SQLULEN pos_ = 0;
    std::int64_t block_ = 0;
    std::int64_t extrasBlock_ = 0;
    SQLBIGINT values_[kColumns][kBlock];
    SQLLEN indicators_[kColumns][kBlock];
};

// The archive provider over a project's runtime database. Each execution takes the station's slow
// setting, bounded by the command timeout.
class ArchiveProvider : public Provider {
  public:
    ArchiveProvider(std::shared_ptr<odbc::Connection> db, std::wstring project, std::string folder)
        : db_(std::move(db)), project_(std::move(project)), folder_(std::move(folder)) {}

    std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds timeout) override {
        injectedFault(faults::Point::Query);
        const ArchiveReadParse parsed = parseArchiveRead(text);
        if (!parsed.read)
            throw DataError("Invalid archive command at position " + std::to_string(parsed.position) + ": " +
                            parsed.error + " (" + ansi(text) + ")");
        const ArchiveRead& read = *parsed.read;
        const std::int64_t tag = tagId(read);
        waitForExecute(slowSetting(folder_), timeout);
        return std::make_unique<ArchiveStream>(db_, tag, read.begin, read.end);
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
    std::string folder_;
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
    source.server = serverOfWinCC(value(L"data source"));
    checkDatabaseName(source.database);
    return source;
}

StationSession::StationSession(std::shared_ptr<Provider> provider, datasources::CursorLocation location)
    : provider_(std::move(provider)), location_(location) {}

StationSession::~StationSession() = default;

std::unique_ptr<Rows> StationSession::query(const std::wstring& text, datasources::CursorLocation location,
                                            std::chrono::seconds timeout) {
    return openCursor(location,
                      [provider = provider_, text, timeout] { return provider->execute(text, timeout); });
}

std::unique_ptr<datasources::ResultSet> StationSession::execute(const std::wstring& text,
                                                                datasources::CommandType) {
    return query(text, location_, kDefaultCommandTimeout);
}

std::unique_ptr<StationSession> openStation(const std::string& localFolder,
                                            const std::wstring& connectionString,
                                            datasources::CursorLocation location) {
    const StationSource source = resolveStationSource(connectionString);
    const std::string folder =
        source.server.empty() ? localFolder : localFolder + "/servers/" + toUtf8(source.server);
    if (!source.server.empty() && !std::filesystem::is_directory(localPath(folder))) unreachable();
    const std::wstring file = lowerAscii(source.database) == L"master" ? L"master" : source.database;
    const std::string path = folder + "/" + toUtf8(file) + ".sqlite";
    std::shared_ptr<odbc::Connection> db;
    try {
        db = std::make_shared<odbc::Connection>(odbc::sqliteConnectionString(path, true));
    } catch (const DataError&) {
        cannotOpen(source.database, path);
    }
    std::shared_ptr<Provider> provider;
    if (source.archive)
        provider = std::make_shared<ArchiveProvider>(std::move(db), source.database, folder);
    else
        provider = std::make_shared<SqlProvider>(std::move(db));
    return std::make_unique<StationSession>(std::move(provider), location);
}

std::unique_ptr<StationSession> openEnvironmentStation(const std::wstring& connectionString,
                                                       datasources::CursorLocation location) {
    const std::string folder = stationFolderSetting();
    if (folder.empty()) throw DataError("TARVELLO_STATION is not set: the stand-in station needs its folder");
    return openStation(folder, connectionString, location);
}

datasources::Backend& environmentBackend() {
    class Environment : public datasources::Backend {
      public:
        std::unique_ptr<Session> open(const std::wstring& connectionString,
                                      datasources::CursorLocation location) override {
            return openEnvironmentStation(connectionString, location);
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
