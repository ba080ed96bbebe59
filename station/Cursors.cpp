#include "station/Cursors.h"

#include "datasources/DataError.h"

namespace station {

using datasources::DataError;
using datasources::Variant;

void noCurrentRow() {
    throw DataError("Either BOF or EOF is True, or the current record has been deleted. "
                    "Requested operation requires a current record");
}

void noColumn() {
    throw DataError("Item cannot be found in the collection corresponding to the requested name or ordinal");
}

namespace {

// adUseClient: the cursor service reads the provider's whole result into the client's memory before
// Execute returns, and the rows are browsed there; memory grows with the rows.
// https://learn.microsoft.com/en-us/sql/ado/guide/data/the-significance-of-cursor-location
// https://learn.microsoft.com/en-us/sql/ado/guide/data/the-microsoft-cursor-service-for-ole-db
// The rows are static, so their count is exact:
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/recordcount-property-ado
class ClientCursor : public Rows {
  public:
    explicit ClientCursor(std::unique_ptr<RowStream> stream) : columns_(stream->columns()) {
        const int width = static_cast<int>(columns_.size());
        for (; !stream->atEnd(); stream->moveNext()) {
            for (int c = 0; c < width; ++c)
                values_.push_back(stream->field(c));
            ++rows_;
        }
    }

    const std::vector<Column>& columns() const override { return columns_; }
    bool atEnd() const override { return row_ >= rows_; }
    void moveFirst() override { row_ = 0; }
    std::int64_t rowCount() const override { return static_cast<std::int64_t>(rows_); }
    Variant field(int index) override {
        if (atEnd()) noCurrentRow();
        if (index < 0 || static_cast<std::size_t>(index) >= columns_.size()) noColumn();
        return values_[row_ * columns_.size() + static_cast<std::size_t>(index)];
    }
    void moveNext() override {
        if (atEnd()) noCurrentRow();
        ++row_;
    }

  private:
    std::vector<Column> columns_;
    std::vector<Variant> values_; // row by row
    std::size_t rows_ = 0;
    std::size_t row_ = 0;
};

// adUseServer: the provider's forward-only, read-only rows, read as they are asked for; a row's
// resources go once it is passed, and the count is unknown (-1).
// https://learn.microsoft.com/en-us/sql/ado/guide/data/forward-only-cursors
// MoveFirst on a forward-only recordset may make the provider run the command again: here it always does.
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/movefirst-movelast-movenext-and-moveprevious-methods-ado
class ServerCursor : public Rows {
  public:
    ServerCursor(Execution run, std::unique_ptr<RowStream> first)
        : run_(std::move(run)), stream_(std::move(first)), columns_(stream_->columns()) {}

    const std::vector<Column>& columns() const override { return columns_; }
    bool atEnd() const override { return !stream_ || stream_->atEnd(); }
    void moveFirst() override {
        stream_.reset(); // the last execution's rows go before the next one starts
        stream_ = run_();
    }
    std::int64_t rowCount() const override { return -1; }
    Variant field(int index) override {
        if (!stream_) noCurrentRow(); // running the command again failed
        return stream_->field(index);
    }
    void moveNext() override {
        if (!stream_) noCurrentRow();
        stream_->moveNext();
    }

  private:
    Execution run_;
    std::unique_ptr<RowStream> stream_;
    std::vector<Column> columns_;
};

// What ADO returns for a command without rows: a recordset whose State is adStateClosed.
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/execute-method-ado-connection
class ClosedRecordset : public Rows {
  public:
    bool isOpen() const override { return false; }
    const std::vector<Column>& columns() const override { closed(); }
    bool atEnd() const override { closed(); }
    void moveFirst() override { closed(); }
    std::int64_t rowCount() const override { closed(); }
    Variant field(int) override { closed(); }
    void moveNext() override { closed(); }

  private:
    [[noreturn]] static void closed() {
        throw DataError("Operation is not allowed when the object is closed");
    }
};

} // namespace

std::unique_ptr<Rows> openCursor(datasources::CursorLocation location, Execution run) {
    std::unique_ptr<RowStream> first = run();
    if (!first) return std::make_unique<ClosedRecordset>();
    if (location == datasources::CursorLocation::Client)
        return std::make_unique<ClientCursor>(std::move(first));
    return std::make_unique<ServerCursor>(std::move(run), std::move(first));
}

} // namespace station
