#include "datasources/Connection.h"

#include "datasources/Command.h"
#include "datasources/DataError.h"

namespace datasources {

Connection::Connection(std::string name, Backend* backend) : name_(std::move(name)), backend_(backend) {}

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
    session_ = backend.open(connectionString_);
}

void Connection::close() {
    session_.reset();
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
