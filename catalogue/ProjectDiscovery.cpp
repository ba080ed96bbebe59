/*
 * Builds the master connection string from the server and turns the project query's result rows
 * into a list of names.
 */
#include "catalogue/ProjectDiscovery.h"

#include "datasources/Command.h"
#include "datasources/Query.h"
#include "datasources/VariantText.h"

namespace catalogue {

std::string masterConnectionString(const datasources::Server& server) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=master;"
           "Data Source=" +
           server.masterDataSource();
}

std::vector<std::string> listProjects(datasources::Connection& connection, datasources::DataSet& dataSet) {
    // The command's current text is run, not kProjectQuery itself, so whatever DataModule set
    // there decides the list.
    datasources::runQuery(connection, connection.firstCommand().text(), dataSet);
    std::vector<std::string> names;
    datasources::readRows(dataSet, [&](datasources::DataSet& row) {
        names.push_back(datasources::toTextStrict(row.field(0)));
    });
    return names;
}

} // namespace catalogue
