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

// An open connection to one source.
class Session {
  public:
    virtual ~Session() = default;
    virtual std::unique_ptr<ResultSet> execute(const std::wstring& text, CommandType type) = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Session> open(const std::wstring& connectionString) = 0;
};

// ADO on Windows. Elsewhere there is no ADO: the backend that setDefaultBackend names, and until one
// is named, opening fails and says so.
Backend& defaultBackend();
#ifndef _WIN32
void setDefaultBackend(Backend* backend);
#endif

} // namespace datasources
