/*
 * Reruns a connection's first command on a new session and hands its rows to a data set.
 */
#include "datasources/Query.h"

#include "datasources/Command.h"
#include "datasources/Connection.h"

namespace datasources {

void runQuery(Connection& connection, std::wstring text, DataSet& into) {
    // Drops the previous session so that open below starts a new one; on an open connection, open
    // would do nothing.
    connection.close();
    Command& command = connection.firstCommand();
    command.setText(std::move(text));
    connection.open();
    into.attach(command.execute());
}

} // namespace datasources
