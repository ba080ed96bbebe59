#pragma once
// A command bound to a connection, as the window's ADOCommand components are.
#include "datasources/Backend.h"

#include <memory>
#include <string>

namespace datasources {

class Connection;

class Command {
  public:
    // Binds the command to the connection for the command's whole life.
    Command(std::string name, Connection& connection, CommandType type = CommandType::Text);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const std::string& name() const { return name_; }
    const std::wstring& text() const { return text_; }
    void setText(std::wstring text) { text_ = std::move(text); }

    // Opens the connection when it is closed, then runs the text. Never returns null.
    std::unique_ptr<ResultSet> execute();

  private:
    friend class Connection;
    std::string name_;
    Connection* connection_;
    std::wstring text_;
    CommandType type_;
};

} // namespace datasources
