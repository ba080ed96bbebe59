/*
 * attach swaps in a command's result set and rejects a closed one.
 */
#include "datasources/DataSet.h"

#include "datasources/DataError.h"

namespace datasources {

void DataSet::attach(std::unique_ptr<ResultSet> rows) {
    // The old set is released first, so a failed attach leaves the data set closed rather than on
    // old rows.
    rows_.reset();
    if (rows && !rows->isOpen()) notOpen();
    rows_ = std::move(rows);
}

void DataSet::notOpen() const {
    throw DataError(name_ + ": Recordset is not open");
}

} // namespace datasources
