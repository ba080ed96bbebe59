#pragma once
// A data source for tests that answers each command text with fixed rows, or with an error: for what
// a real station cannot hold (Null names and time stamps) and for failures at a chosen query.
#include "datasources/Backend.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace datasources::testing {

class ScriptedBackend : public datasources::Backend {
  public:
    using Rows = std::vector<std::vector<datasources::Variant>>;
    // Rows by command text; a text without an entry fails with "Incorrect syntax near '<text>'".
    std::map<std::wstring, Rows> answers;
    // Command texts without rows: each returns a closed result set, as ADO does.
    std::set<std::wstring> closed;
    // Every command text executed, in order.
    std::vector<std::wstring> executed;
    // The connections opened, and with which cursor location; the ones still open.
    int opens = 0;
    std::vector<datasources::CursorLocation> locations;
    int liveSessions = 0;

    // A server-side cursor's rows are forward-only: no row count, as ADO gives none, and a move to the
    // first row runs the command again (it counts in `executed`).
    std::unique_ptr<datasources::Session> open(const std::wstring& connectionString,
                                               datasources::CursorLocation location) override;
};

} // namespace datasources::testing
