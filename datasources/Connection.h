#pragma once
// A connection to one source, as the window's ADOConnection components are. Its cursor location is
// fixed at creation: client-side for the catalogue's small reads, whose row counts are exact; server-side
// for the archive rows, which stream forward-only and are never held whole.
#include "datasources/Backend.h"

#include <memory>
#include <string>
#include <vector>

namespace datasources {

class Command;

class Connection {
  public:
    // backend: nullptr for defaultBackend(); tests may pass their own.
    explicit Connection(std::string name, Backend* backend = nullptr,
                        CursorLocation location = CursorLocation::Client);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }
    const std::wstring& connectionString() const { return connectionString_; }
    // Fails while the connection is open.
    void setConnectionString(std::wstring text);

    void open(); // nothing happens when it is open already
    // Nothing happens when it is closed. Result sets are not read after their connection closes: ADO
    // closes them with it (the native test backend keeps them readable).
    void close();
    bool isOpen() const { return session_ != nullptr; }

    // Runs a command on the connection, opening it first when it is closed, as ADO's Connection.Execute
    // does. Never returns null.
    std::unique_ptr<ResultSet> execute(const std::wstring& text, CommandType type);

    // The first command bound to this connection; fails when none is.
    Command& firstCommand();

  private:
    friend class Command;
    Session& session();

    std::string name_;
    Backend* backend_;
    CursorLocation location_;
    std::wstring connectionString_;
    std::unique_ptr<Session> session_;
    std::vector<Command*> commands_; // in the order they were bound
};

} // namespace datasources
