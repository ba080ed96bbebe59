#include "datasources/Connection.h"

#include "datasources/Command.h"
#include "datasources/DataError.h"

namespace datasources {

Connection::Connection(std::string name, Backend* backend, CursorLocation location)
    : name_(std::move(name)), backend_(backend), location_(location) {}

Connection::~Connection() {
    for (Command* command : commands_)
        command->connection_ = nullptr;
}

void Connection::setConnectionString(std::wstring text) {
    if (isOpen()) throw DataError(name_ + ": Operation is not allowed when the object is open");
    connectionString_ = std::move(text);
}

void Connection::open() {
    if (isOpen()) return;
    if (connectionString_.empty()) throw DataError(name_ + ": the connection string is empty");
    Backend& backend = backend_ ? *backend_ : defaultBackend();
    session_ = backend.open(connectionString_, location_);
}

void Connection::close() {
    session_.reset();
}

std::unique_ptr<ResultSet> Connection::execute(const std::wstring& text, CommandType type) {
    std::unique_ptr<ResultSet> rows = session().execute(text, type);
    if (!rows) throw DataError(name_ + ": the command returned no result set");
    return rows;
}

Command& Connection::firstCommand() {
    if (commands_.empty()) throw DataError(name_ + ": no command is bound to the connection");
    return *commands_.front();
}

Session& Connection::session() {
    open();
    return *session_;
}

} // namespace datasources
