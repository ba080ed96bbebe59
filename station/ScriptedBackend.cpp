/*
 * A scripted data-layer backend for tests. Each opened session answers a command only with the
 * rows stored under that exact text in the backend's answers map, and appends every command it
 * runs to executed. A session opened with a server-side cursor gives its result a pointer to that
 * executed list, so each moveFirst appends the text again as a rerun; a client-side result counts
 * its rows instead. open counts its calls and records each location, and the sessions and results
 * point into the backend, so it must outlive them.
 */
#include "station/ScriptedBackend.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"

namespace station {
namespace {

using Rows = ScriptedBackend::Rows;

// A server-side cursor's rows are forward-only: no row count, and moveFirst runs the command again, as
// ADO may; a client-side cursor's are static and counted.
class RowsResult : public datasources::ResultSet {
  public:
    RowsResult(Rows rows, std::vector<std::wstring>* reruns, std::wstring text)
        : rows_(std::move(rows)), reruns_(reruns), text_(std::move(text)) {}
    bool atEnd() const override { return at_ >= rows_.size(); }
    void moveFirst() override {
        if (reruns_) reruns_->push_back(text_);
        at_ = 0;
    }
    // A server-side result reports -1, an unknown count; a client-side result of three rows
    // reports 3.
    std::int64_t rowCount() const override { return reruns_ ? -1 : static_cast<std::int64_t>(rows_.size()); }
    // Both at() calls check bounds, so reading after the last row or past the last column throws
    // std::out_of_range.
    datasources::Variant field(int index) override { return rows_.at(at_).at(static_cast<size_t>(index)); }
    void moveNext() override { ++at_; }

  private:
    Rows rows_;
    std::vector<std::wstring>* reruns_; // the backend's executed list, for a server-side cursor
    std::wstring text_;
    size_t at_ = 0;
};

class ScriptedSession : public datasources::Session {
  public:
    ScriptedSession(ScriptedBackend& backend, datasources::CursorLocation location)
        : backend_(backend), location_(location) {}
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring& text,
                                                    datasources::CommandType) override {
        backend_.executed.push_back(text);
        // The lookup is by exact text: a command that differs by one space finds nothing and fails
        // like a syntax error.
        const auto found = backend_.answers.find(text);
        if (found == backend_.answers.end())
            throw datasources::DataError("Incorrect syntax near '" + platform::toAnsi(text) + "'");
        const bool server = location_ == datasources::CursorLocation::Server;
        return std::make_unique<RowsResult>(found->second, server ? &backend_.executed : nullptr, text);
    }

  private:
    ScriptedBackend& backend_;
    datasources::CursorLocation location_;
};

} // namespace

std::unique_ptr<datasources::Session> ScriptedBackend::open(const std::wstring&,
                                                            datasources::CursorLocation location) {
    ++opens;
    locations.push_back(location);
    return std::make_unique<ScriptedSession>(*this, location);
}

} // namespace station
