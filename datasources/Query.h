#pragma once
// What every reader of a source does the same way: run a command on a connection into a data set, and
// loop over the data set's rows.
#include "datasources/DataSet.h"

#include <cstdint>
#include <string>

namespace datasources {

class Connection;

// Runs the connection's first command with the text on a fresh session and attaches its result set
// to the data set: closes the connection, sets the command's text, opens the connection, executes.
void runQuery(Connection& connection, std::wstring text, DataSet& into);

struct NoStep {
    void operator()() const {}
};

// The loop over the rows of a client-side cursor's data set, as many as its row count says. A data set
// at its end has no rows: readRows returns false and calls nothing more. Otherwise it moves to the first
// row and calls first(); then for each row it calls row(rows), moves to the next row and calls moved().
// The row count is read after first(). Not for a forward-only result set, which has no count and would
// run its command again to move to its first row.
template <class Row, class First = NoStep, class Moved = NoStep>
bool readRows(DataSet& rows, Row&& row, First&& first = {}, Moved&& moved = {}) {
    if (rows.atEnd()) return false;
    rows.moveFirst();
    first();
    for (std::int64_t n = rows.rowCount(); n > 0; --n) {
        row(rows);
        rows.moveNext();
        moved();
    }
    return true;
}

} // namespace datasources
