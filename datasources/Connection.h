#pragma once
// A connection to one source, as the window's ADOConnection components are. Its cursor location is
// client-side, fixed at creation: result sets are static and their row counts exact.
#include "datasources/Backend.h"

#include <memory>
#include <string>
#include <vector>

namespace datasources {

class Command;

constexpr int kUseClient = 3; // ADO's clUseClient

class Connection {
  public:
    // backend: nullptr for defaultBackend(); tests may pass their own.
    explicit Connection(std::string name, Backend* backend = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }
    const std::wstring& connectionString() const { return connectionString_; }
    // Fails while the connection is open.
    void setConnectionString(std::wstring text);
    int cursorLocation() const { return kUseClient; }

    void open(); // nothing happens when it is open already
    // Nothing happens when it is closed. Result sets are not read after their connection closes: ADO
    // closes them with it (the native test backend keeps them readable).
    void close();
    bool isOpen() const { return session_ != nullptr; }

    // The first command bound to this connection; fails when none is.
    Command& firstCommand();

  private:
    friend class Command;
    Session& session();

    std::string name_;
    Backend* backend_;
    std::wstring connectionString_;
    std::unique_ptr<Session> session_;
    std::vector<Command*> commands_; // in the order they were bound
};

} // namespace datasources
