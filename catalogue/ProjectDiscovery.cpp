#include "catalogue/ProjectDiscovery.h"

#include "datasources/Command.h"
#include "datasources/VariantText.h"

namespace catalogue {

std::vector<std::string> listProjects(datasources::Connection& connection, datasources::DataSet& dataSet) {
    dataSet.attach(connection.firstCommand().execute());
    std::vector<std::string> names;
    if (dataSet.atEnd()) return names;
    dataSet.moveFirst();
    const std::int64_t n = dataSet.rowCount();
    for (std::int64_t i = 0; i < n; ++i) {
        names.push_back(datasources::toTextStrict(dataSet.field(0)));
        dataSet.moveNext();
    }
    return names;
}

} // namespace catalogue
