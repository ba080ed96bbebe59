// The scripted test backend's cursors: a server cursor's rows count no rows and run their command
// again at moveFirst, also once their connection has closed (natively the rows outlive it).
#include "datasources/tests/ScriptedBackend.h"

#include "datasources/Connection.h"

#include <gtest/gtest.h>

namespace datasources::testing {
namespace {

using datasources::CursorLocation;

TEST(ScriptedBackend, AServerCursorRunsItsCommandAgainAtMoveFirstAfterItsConnectionClosed) {
    for (CursorLocation location : {CursorLocation::Client, CursorLocation::Server}) {
        const bool server = location == CursorLocation::Server;
        SCOPED_TRACE(server ? "server cursor" : "client cursor");
        ScriptedBackend backend;
        backend.answers[L"q"] = {{datasources::Variant::int32(1)}, {datasources::Variant::int32(2)}};
        datasources::Connection connection("ADOConnection_Test", &backend, location);
        connection.setConnectionString(L"Provider=x");
        const auto rows = connection.execute(L"q", datasources::CommandType::Text);
        EXPECT_EQ(rows->rowCount(), server ? -1 : 2);
        rows->moveNext();
        connection.close();
        EXPECT_EQ(backend.liveSessions, 0);
        rows->moveFirst();
        EXPECT_EQ(rows->field(0).signedValue(), 1);
        const std::vector<std::wstring> executed =
            server ? std::vector<std::wstring>{L"q", L"q"} : std::vector<std::wstring>{L"q"};
        EXPECT_EQ(backend.executed, executed);
    }
}

} // namespace
} // namespace datasources::testing
