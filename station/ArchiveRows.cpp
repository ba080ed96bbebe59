// The archive provider: a tag's values in a time range, as the archive command asks for them.
#include "station/Provider.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "station/Aggregates.h"
#include "station/ArchiveRead.h"
#include "station/ExactReal.h"
#include "station/ExecuteTime.h"
#include "station/ProviderValues.h"
#include "station/RuntimeTables.h"
#include "station/Settings.h"
#include "station/StationSql.h"
#include "station/Unicode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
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

// The aggregates of a tag's values as they stream past.
class StreamedAggregates : public AggregateRows {
  public:
    StreamedAggregates(std::shared_ptr<odbc::Connection> db, std::int64_t tag, const Window& w, TimeStep step)
        : values_(std::move(db), tag, w.begin, w.until),
          aggregator_(w.begin, w.end, step, values_, w.endIncluded) {}

    bool next(AggregateRow& row) override { return aggregator_.next(row); }

  private:
    ArchiveStream values_;
    Aggregator aggregator_;
};

// The plain aggregates (1 to 7) computed by SQLite over the values' real column, so that one row per
// period crosses the driver instead of every value. One statement steps from each period that holds a
// value straight to the next one that does.
//
// The driver hands reals over as 15-digit text, so each result comes as text that keeps it exact: a bit
// pattern or a count as an integer, a sum or a mean as "m e" for m·2^e. "x" marks a period that SQL
// cannot settle as the streamed values would (a NaN among them, a sum that is not finite, a mean too
// small to carry this way): that period is aggregated from its values as they stream.
class SqlAggregates : public AggregateRows {
  public:
    SqlAggregates(std::shared_ptr<odbc::Connection> db, std::int64_t tag, const Window& window, TimeStep step)
        : db_(std::move(db)), periods_(*db_), tag_(tag), window_(window), stepMs_(step.seconds * 1000),
          last_(periodCount(window.begin, window.end, stepMs_, window.endIncluded) - 1), step_(step) {
        periods_.execute(fromUtf8(statement()));
    }

    bool next(AggregateRow& row) override {
        while (periods_.fetch()) {
            const std::int64_t k = *periods_.integer(1);
            char text[64] = {};
            SQLLEN indicator = 0;
            periods_.check(SQLGetData(periods_.handle(), 2, SQL_C_CHAR, text, sizeof text, &indicator),
                           "SQLGetData");
            if (indicator == SQL_NULL_DATA) continue; // its values went while the statement ran
            row.period = k;
            row.start = window_.begin + k * stepMs_;
            row.value = std::string_view(text) == "x" ? streamed(k) : fromText(text);
            if (row.value) return true;
        }
        return false;
    }

  private:
    std::string statement() const {
        using std::to_string;
        // e: the last time stamp read, which the last period ends with
        const std::string tag = to_string(tag_), b = to_string(window_.begin), e = to_string(window_.until),
                          x = to_string(stepMs_), last = to_string(last_);
        const std::string valuesFrom = std::string(" FROM ") + Vals::table + " WHERE " + Vals::tag + " = " +
                                       tag + " AND " + Vals::time + " BETWEEN ";
        // The period of the first value at or after from.
        const auto periodFrom = [&](const std::string& from) {
            return std::string("(SELECT min(") + last + ", (" + Vals::time + " - " + b + ") / " + x + ")" +
                   valuesFrom + from + " AND " + e + " AND " + Vals::value + " IS NOT NULL ORDER BY " +
                   Vals::time + " LIMIT 1)";
        };
        const std::string inPeriod = valuesFrom + b + " + k * " + x + " AND CASE WHEN k = " + last +
                                     " THEN " + e + " ELSE min(" + e + ", " + b + " + (k + 1) * " + x +
                                     " - 1) END";
        return "WITH RECURSIVE p(k) AS (SELECT " + periodFrom(b) + " UNION ALL SELECT " +
               periodFrom(b + " + (k + 1) * " + x) + " FROM p WHERE k < " + last + ") SELECT k, " +
               aggregate(inPeriod) + " FROM p WHERE k IS NOT NULL";
    }

    // What the statement computes over one period's rows.
    std::string aggregate(const std::string& inPeriod) const {
        const std::string value = Vals::value, real = Vals::real;
        // Without a NaN every value that is not Null has its real.
        const std::string settled = "(SELECT CASE WHEN count(" + value + ") <> count(" + real + ") THEN 'x' ";
        switch (step_.aggregate) {
        case TimeStep::kFirst:
        case TimeStep::kLast:
            return "(SELECT " + value + inPeriod + " AND " + value + " IS NOT NULL ORDER BY " + Vals::time +
                   (step_.aggregate == TimeStep::kLast ? " DESC" : "") + " LIMIT 1)";
        case TimeStep::kMin:
        case TimeStep::kMax: // value is that of the row that min() or max() chose: SQLite's bare column
            return settled + "WHEN " + (step_.aggregate == TimeStep::kMin ? "min(" : "max(") + real +
                   ") IS NULL THEN 'x' ELSE " + value + " END" + inPeriod + ")";
        case TimeStep::kAvg:
        case TimeStep::kSum:
            return settled + "ELSE " +
                   sqlExactText((step_.aggregate == TimeStep::kAvg ? "avg(" : "sum(") + real + ")") + " END" +
                   inPeriod + ")";
        default:
            return "(SELECT count(" + value + ")" + inPeriod + ")";
        }
    }

    std::optional<double> fromText(const char* text) const {
        switch (step_.aggregate) {
        case TimeStep::kAvg:
        case TimeStep::kSum:
            return realFromExactText(text);
        case TimeStep::kCount:
            return static_cast<double>(std::strtoll(text, nullptr, 10));
        default:
            return std::bit_cast<double>(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
        }
    }

    // The period's aggregate from its values as they stream.
    std::optional<double> streamed(std::int64_t k) const {
        const std::int64_t a = window_.begin + k * stepMs_, b = a + stepMs_ - 1;
        const Window period = k == last_ ? Window{a, window_.end, window_.endIncluded, window_.until}
                                         : Window{a, b, true, std::min(window_.until, b)};
        StreamedAggregates values(db_, tag_, period, step_);
        AggregateRow row;
        return values.next(row) ? row.value : std::nullopt;
    }

    std::shared_ptr<odbc::Connection> db_;
    odbc::Statement periods_;
    std::int64_t tag_;
    Window window_;
    std::int64_t stepMs_;
    std::int64_t last_; // the last period's number
    TimeStep step_;
};

// One row per period, as the aggregate of a tag's values asks: the period's number, its start, the
// aggregate as a real, and the quality good (128), or bad (0) where the aggregate is Null.
class AggregateStream : public RowStream {
  public:
    explicit AggregateStream(std::unique_ptr<AggregateRows> rows) : rows_(std::move(rows)) {
        has_ = rows_->next(row_);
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
        has_ = rows_->next(row_);
    }

  private:
    std::unique_ptr<AggregateRows> rows_;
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
        if (inSql(*read.step))
            return std::make_unique<AggregateStream>(
                std::make_unique<SqlAggregates>(db_, tag, w, *read.step));
        return std::make_unique<AggregateStream>(
            std::make_unique<StreamedAggregates>(db_, tag, w, *read.step));
    }

  private:
    // SQL pays a statement step or two per period and saves the driver's cost per value: measured over
    // 10 million values a second, it is seven times faster at 60-second periods and slower at 1-second
    // ones, where each period holds a value or two. Periods of at least 10 seconds go to SQL; the
    // interpolated aggregates, which need the values around each period, always stream.
    bool inSql(const TimeStep& step) {
        if (step.aggregate > TimeStep::kInterpolated || step.seconds < 10) return false;
        if (!hasReal_) {
            odbc::Statement q(*db_);
            q.execute(fromUtf8(Vals::countRealColumn("main")));
            hasReal_ = q.fetch() && q.integer(1) > 0;
        }
        return *hasReal_;
    }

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
    std::optional<bool> hasReal_; // whether the station's values have their real column
};

} // namespace

std::shared_ptr<Provider> archiveProvider(std::shared_ptr<odbc::Connection> db, std::wstring project,
                                          std::string folder) {
    return std::make_shared<ArchiveProvider>(std::move(db), std::move(project), std::move(folder));
}

} // namespace station
