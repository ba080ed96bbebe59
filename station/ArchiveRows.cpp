// The archive provider: a tag's values in a time range, as the archive command asks for them.
#include "station/Provider.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "station/Aggregates.h"
#include "station/ArchiveRead.h"
#include "station/ExecuteTime.h"
#include "station/ProviderValues.h"
#include "station/RuntimeTables.h"
#include "station/Settings.h"
#include "station/StationSql.h"
#include "station/Unicode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace station {

using datasources::DataError;
using datasources::Variant;
using runtime::Tags;
using runtime::Vals;

namespace {

// The archive provider's columns.
const std::vector<Column>& archiveColumns() {
    static const std::vector<Column> columns = {{L"ValueID", ColumnType::Integer},
                                                {L"TimeStamp", ColumnType::Date},
                                                {L"RealValue", ColumnType::Double},
                                                {L"Quality", ColumnType::Integer},
                                                {L"Flags", ColumnType::Integer}};
    return columns;
}

Variant storedDate(std::int64_t stored) {
    return Variant::date(platform::dayCount(runtime::fromStoredTime(stored)));
}

// A tag's values from a time stamp to another, both included (runtime::storedTime): one statement,
// streamed in blocks of rows, so that memory stays the same whatever the number of rows and the first
// row comes at once. Columns: 0 value id, 1 time stamp, 2 value, 3 quality, 4 flags.
class ArchiveStream : public RowStream, public PointReader {
  public:
    ArchiveStream(std::shared_ptr<odbc::Connection> db, std::int64_t tag, std::int64_t from, std::int64_t to)
        : db_(std::move(db)), rows_(*db_), extras_(*db_), tag_(std::to_string(tag)) {
        bindBlock(rows_, &fetched_, {kTime, kValue});
        bindBlock(extras_, &extrasFetched_, {kId, kQuality, kFlags});
        // The key (tag, time) orders the rows: no sort runs before the first one.
        rows_.execute(fromUtf8(std::string("SELECT ") + Vals::time + ", " + Vals::value + " FROM " +
                               Vals::table + " WHERE " + Vals::tag + " = " + tag_ + " AND " + Vals::time +
                               " BETWEEN " + std::to_string(from) + " AND " + std::to_string(to) +
                               " ORDER BY " + Vals::time));
        fetchBlock();
    }

    const std::vector<Column>& columns() const override { return archiveColumns(); }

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
            return storedDate(v);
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

    // The aggregates read the time stamps and values straight from the block.
    bool read(ArchivePoint& point) override {
        if (atEnd()) return false;
        point.time = values_[kTime][pos_];
        point.value.reset();
        if (indicators_[kValue][pos_] != SQL_NULL_DATA)
            point.value = std::bit_cast<double>(values_[kValue][pos_]);
        if (++pos_ == fetched_) fetchBlock();
        return true;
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

// The window of an archive command: its begin and end, whether the end is part of it, and the last time
// stamp read, which a lag or an excluded end may set before the end.
struct Window {
    std::int64_t begin, end;
    bool endIncluded;
    std::int64_t until;
};

// One row per period, as the aggregate of a tag's values asks, computed as the values stream past: the
// period's number, its start, the aggregate as a real, and the quality good (128), or bad (0) where the
// aggregate is Null.
class AggregateStream : public RowStream {
  public:
    AggregateStream(std::shared_ptr<odbc::Connection> db, std::int64_t tag, const Window& w, TimeStep step)
        : values_(std::move(db), tag, w.begin, w.until),
          aggregator_(w.begin, w.end, step, values_, w.endIncluded) {
        has_ = aggregator_.next(row_);
    }

    const std::vector<Column>& columns() const override { return archiveColumns(); }
    bool atEnd() const override { return !has_; }

    Variant field(int index) override {
        if (atEnd()) noCurrentRow();
        switch (index) {
        case 0:
            return integer(row_.period + 1);
        case 1:
            return storedDate(row_.start);
        case 2:
            return row_.value ? Variant::real(*row_.value) : Variant::null();
        case 3:
            return integer(row_.value ? 128 : 0);
        case 4:
            return integer(0);
        }
        noColumn();
    }

    void moveNext() override {
        if (atEnd()) noCurrentRow();
        injectedFault(faults::Point::Fetch);
        has_ = aggregator_.next(row_);
    }

  private:
    ArchiveStream values_;
    Aggregator aggregator_;
    AggregateRow row_;
    bool has_ = false;
};

// The archive provider over a project's runtime database. Each execution takes the station's slow
// setting, bounded by the command timeout, reads only the values that the lag setting lets it, and
// includes the command's end or not as the end setting says.
class ArchiveProvider : public Provider {
  public:
    ArchiveProvider(std::shared_ptr<odbc::Connection> db, std::wstring project, std::string folder)
        : db_(std::move(db)), project_(std::move(project)), folder_(std::move(folder)) {}

    std::unique_ptr<RowStream> execute(const std::wstring& text, std::chrono::seconds timeout) override {
        injectedFault(faults::Point::Query);
        const ArchiveReadParse parsed = parseArchiveRead(text);
        if (!parsed.read)
            throw DataError(L"Invalid archive command at position " + std::to_wstring(parsed.position) +
                            L": " + fromUtf8(parsed.error) + L" (" + text + L")");
        const ArchiveRead& read = *parsed.read;
        const std::int64_t tag = tagId(read);
        const double lag = lagSetting(folder_);
        Window w{runtime::storedTime(read.begin), runtime::storedTime(read.end), endIncluded(folder_), 0};
        waitForExecute(slowSetting(folder_), timeout);
        // On a lagging archive the younger values are not archived yet.
        w.until = w.endIncluded ? w.end : w.end - 1;
        if (lag > 0) w.until = std::min(w.until, archivedUntil(std::chrono::system_clock::now(), lag));
        if (!read.step) return std::make_unique<ArchiveStream>(db_, tag, w.begin, w.until);
        return std::make_unique<AggregateStream>(db_, tag, w, *read.step);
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
            throw DataError(serverMessage(e.wideText()));
        }
        if (!q.fetch())
            throw DataError(L"Tag \"" + read.archive + L"\\" + read.tag + L"\" not found in project " +
                            project_);
        return q.integer(1).value_or(0);
    }

    std::shared_ptr<odbc::Connection> db_;
    std::wstring project_;
    std::string folder_;
};

} // namespace

std::shared_ptr<Provider> archiveProvider(std::shared_ptr<odbc::Connection> db, std::wstring project,
                                          std::string folder) {
    return std::make_shared<ArchiveProvider>(std::move(db), std::move(project), std::move(folder));
}

} // namespace station
