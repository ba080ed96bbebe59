#pragma once
// What serves a connection: ADO on a real station, the stand-in station when TARVELLO_STATION names
// one. Connection and Command drive a backend; tests may hand them one of their own.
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

// Chosen at every open: the stand-in station when TARVELLO_STATION is set, otherwise ADO (Windows
// only; elsewhere opening fails and says that TARVELLO_STATION is missing).
Backend& defaultBackend();

} // namespace datasources
