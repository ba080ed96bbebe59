#include "datasources/Connection.h"

#include "datasources/Command.h"
#include "datasources/DataError.h"

#include <cwctype>

namespace datasources {
namespace {

// The server that a connection string's Data Source names, when it is not this machine: the text
// before its "\" (NAME of NAME\WINCC); empty for \WINCC, .\WINCC, (local)\WINCC or no Data Source.
std::wstring remoteServer(const std::wstring& connectionString) {
    std::wstring lower = connectionString;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    const std::wstring key = L"data source=";
    const auto at = lower.find(key);
    if (at == std::wstring::npos) return {};
    const auto begin = at + key.size();
    const std::wstring source = connectionString.substr(begin, connectionString.find(L';', begin) - begin);
    const std::wstring server = source.substr(0, source.find(L'\\'));
    return server.empty() || server == L"." || server == L"(local)" ? std::wstring() : server;
}

} // namespace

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
    try {
        session_ = backend.open(connectionString_, location_);
    } catch (const DataError& e) {
        // Another server's provider says only that it cannot reach "SQL Server": name the server.
        const std::wstring server = remoteServer(connectionString_);
        if (server.empty()) throw;
        throw DataError(e.wideText() + L". Server: " + server, e.code(), e.description());
    }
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
