/*
 * A command adds itself to its connection's list when built and removes itself when destroyed. A
 * connection that dies first sets connection_ to null in each bound command, so execute then
 * throws instead of following a dead pointer.
 */
#include "datasources/Command.h"

#include "datasources/Connection.h"
#include "datasources/DataError.h"

#include <algorithm>

namespace datasources {

Command::Command(std::string name, Connection& connection, CommandType type)
    : name_(std::move(name)), connection_(&connection), type_(type) {
    connection.commands_.push_back(this);
}

Command::~Command() {
    // The connection was destroyed first and has already dropped this command, so there is no list
    // to leave.
    if (!connection_) return;
    auto& list = connection_->commands_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::unique_ptr<ResultSet> Command::execute() {
    if (!connection_) throw DataError(name_ + ": Missing Connection or ConnectionString");
    return connection_->execute(text_, type_);
}

} // namespace datasources
