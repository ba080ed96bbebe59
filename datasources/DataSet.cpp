#include "datasources/DataSet.h"

#include "datasources/DataError.h"

namespace datasources {

void DataSet::notOpen() const {
    throw DataError(name_ + ": Recordset is not open");
}

} // namespace datasources
