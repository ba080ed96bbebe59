/*
 * Carries out ScriptedBackend's sessions and result sets. open() counts the call, records the
 * cursor location and returns a ScriptedSession, which raises liveSessions for as long as it
 * exists. Each execute logs its text, then returns a closed result for texts in `closed`, the
 * scripted rows for texts in `answers`, or throws DataError naming the text. Client-cursor rows
 * report their count; server-cursor rows report -1 and, at each moveFirst, log their text again
 * through a callback that holds the backend, so it still works after the session is gone.
 */
#include "datasources/tests/ScriptedBackend.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"

#include <functional>

namespace datasources::testing {
namespace {

using Rows = ScriptedBackend::Rows;

class RowsResult : public datasources::ResultSet {
  public:
    RowsResult(Rows rows, bool counted, std::function<void()> again)
        : rows_(std::move(rows)), counted_(counted), again_(std::move(again)) {}
    bool atEnd() const override { return at_ >= rows_.size(); }
    void moveFirst() override {
        if (!counted_) again_();
        at_ = 0;
    }
    std::int64_t rowCount() const override { return counted_ ? static_cast<std::int64_t>(rows_.size()) : -1; }
    // Both indexing steps use at(), so reading past the last row or the last column throws
    // std::out_of_range.
    datasources::Variant field(int index) override { return rows_.at(at_).at(static_cast<size_t>(index)); }
    void moveNext() override { ++at_; }

  private:
    Rows rows_;
    bool counted_;
    std::function<void()> again_;
    size_t at_ = 0;
};

class ClosedResult : public datasources::ResultSet {
  public:
    bool isOpen() const override { return false; }
    bool atEnd() const override { closed(); }
    void moveFirst() override { closed(); }
    std::int64_t rowCount() const override { closed(); }
    datasources::Variant field(int) override { closed(); }
    void moveNext() override { closed(); }

  private:
    // closed() is [[noreturn]], which lets the overrides that return a value end without a return
    // statement.
    [[noreturn]] static void closed() {
        throw datasources::DataError("Operation is not allowed when the object is closed");
    }
};

class ScriptedSession : public datasources::Session {
  public:
    ScriptedSession(ScriptedBackend& backend, datasources::CursorLocation location)
        : backend_(backend), location_(location) {
        ++backend_.liveSessions;
    }
    ~ScriptedSession() override { --backend_.liveSessions; }
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring& text,
                                                    datasources::CommandType) override {
        backend_.executed.push_back(text);
        // `closed` is checked before `answers`, so a text listed in both returns the closed
        // result.
        if (backend_.closed.count(text)) return std::make_unique<ClosedResult>();
        const auto found = backend_.answers.find(text);
        if (found == backend_.answers.end())
            throw datasources::DataError("Incorrect syntax near '" + platform::toAnsi(text) + "'");
        // The backend, not the session: the rows may outlive their connection.
        return std::make_unique<RowsResult>(
            found->second, location_ == datasources::CursorLocation::Client,
            [backend = &backend_, text] { backend->executed.push_back(text); });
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

} // namespace datasources::testing
