#pragma once
// The rows a command returns, read through five operations. A result set starts on its first row.
#include "datasources/Variant.h"

#include <cstdint>

namespace datasources {

class ResultSet {
  public:
    virtual ~ResultSet() = default;
    // False for what a command without rows returns (an UPDATE, a statement without a result set): ADO's
    // closed recordset, which none of the operations below may read.
    virtual bool isOpen() const { return true; }
    // True when there is no current row: past the last row, or no rows at all.
    virtual bool atEnd() const = 0;
    virtual void moveFirst() = 0;
    // The exact number of rows of a client-side cursor, known before the first row is read; -1 for a
    // forward-only result set, which cannot know it.
    virtual std::int64_t rowCount() const = 0;
    // The value of a column of the current row, by zero-based index.
    virtual Variant field(int index) = 0;
    virtual void moveNext() = 0;
};

} // namespace datasources
