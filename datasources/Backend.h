#pragma once
// What serves a connection: ADO on Windows. Connection and Command drive a backend; tests may hand
// them one of their own.
#include "datasources/ResultSet.h"

#include <memory>
#include <string>

namespace datasources {

// ADO's command types that the program uses.
enum class CommandType : int {
    Text = 1,    // cmdText: SQL
    Unknown = 8, // cmdUnknown: the text reaches the provider unparsed
};

// ADO's CursorLocationEnum: where the rows of a connection's commands are kept.
enum class CursorLocation : int {
    // adUseServer, ADO's default: a forward-only, read-only result set whose rows arrive as moveNext
    // asks for them and are freed once passed; no row count (-1); moveFirst runs the command again.
    Server = 2,
    // adUseClient: the cursor service fetches every row into the client's memory before execute
    // returns; the result set is static and its row count exact.
    Client = 3,
};

// An open connection to one source.
class Session {
  public:
    virtual ~Session() = default;
    virtual std::unique_ptr<ResultSet> execute(const std::wstring& text, CommandType type) = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Session> open(const std::wstring& connectionString, CursorLocation location) = 0;
};

// ADO on Windows. Elsewhere there is no ADO: the backend that setDefaultBackend names, and until one
// is named, opening fails and says so.
Backend& defaultBackend();
#ifndef _WIN32
void setDefaultBackend(Backend* backend);
#endif

} // namespace datasources
