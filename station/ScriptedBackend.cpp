#include "station/ScriptedBackend.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"

namespace station {
namespace {

using Rows = ScriptedBackend::Rows;

class RowsResult : public datasources::ResultSet {
  public:
    explicit RowsResult(Rows rows) : rows_(std::move(rows)) {}
    bool atEnd() const override { return at_ >= rows_.size(); }
    void moveFirst() override { at_ = 0; }
    std::int64_t rowCount() const override { return static_cast<std::int64_t>(rows_.size()); }
    datasources::Variant field(int index) override { return rows_.at(at_).at(static_cast<size_t>(index)); }
    void moveNext() override { ++at_; }

  private:
    Rows rows_;
    size_t at_ = 0;
};

class ScriptedSession : public datasources::Session {
  public:
    explicit ScriptedSession(ScriptedBackend& backend) : backend_(backend) {}
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring& text,
                                                    datasources::CommandType) override {
        backend_.executed.push_back(text);
        const auto found = backend_.answers.find(text);
        if (found == backend_.answers.end())
            throw datasources::DataError("Incorrect syntax near '" + platform::toAnsi(text) + "'");
        return std::make_unique<RowsResult>(found->second);
    }

  private:
    ScriptedBackend& backend_;
};

} // namespace

std::unique_ptr<datasources::Session> ScriptedBackend::open(const std::wstring&) {
    return std::make_unique<ScriptedSession>(*this);
}

} // namespace station
