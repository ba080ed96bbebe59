#pragma once
// A command's rows as ADO holds them, over the rows a provider streams. The provider runs a command and
// hands its rows over one at a time (a RowStream); ADO's cursor location decides what sits above:
//   client (adUseClient): the cursor service reads every row into memory before Execute returns; the
//     rows are static, counted exactly and browsed freely;
//   server (adUseServer, ADO's default): the provider's rows themselves, forward-only and read as
//     MoveNext asks; no count; MoveFirst runs the command again.
#include "datasources/Backend.h"
#include "datasources/ResultSet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace station {

// ADO's DataTypeEnum values of the columns that the station returns.
enum class ColumnType : int {
    SmallInt = 2,   // adSmallInt
    Integer = 3,    // adInteger
    Double = 5,     // adDouble
    Date = 7,       // adDate
    BigInt = 20,    // adBigInt
    VarWChar = 202, // adVarWChar
};

struct Column {
    std::wstring name;
    ColumnType type;
};

// ADO's errors for a result set used without a current row, and for a column that does not exist.
[[noreturn]] void noCurrentRow();
[[noreturn]] void noColumn();

// The rows of one execution of a command, in the provider's order, starting on the first. Each move
// to the next row is the station's Fetch fault point.
class RowStream {
  public:
    virtual ~RowStream() = default;
    virtual const std::vector<Column>& columns() const = 0;
    virtual bool atEnd() const = 0;
    virtual datasources::Variant field(int index) = 0;
    virtual void moveNext() = 0;
};

// Runs a command on its provider: a fresh stream of its rows at each call, nullptr for a command without
// a result set.
using Execution = std::function<std::unique_ptr<RowStream>()>;

// A command's rows, with what ADO's Fields collection tells of the columns.
class Rows : public datasources::ResultSet {
  public:
    virtual const std::vector<Column>& columns() const = 0;
};

// The rows of one execution of run, held as the cursor location asks: a client cursor runs it once and
// reads every row now; a server cursor runs it now and again at each moveFirst. A command without a
// result set gives ADO's closed recordset: not open, and every operation fails as on a closed object.
std::unique_ptr<Rows> openCursor(datasources::CursorLocation location, Execution run);

} // namespace station
