#include "catalogue/ArchiveTree.h"

#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/Query.h"
#include "datasources/VariantText.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

namespace catalogue {

std::string trim(std::string_view text) {
    return std::string(platform::trimmed(text));
}

std::string cleanComment(std::string_view comment) {
    std::string text = trim(comment);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    text = trim(text);
    return text.empty() ? "No Comment" : text;
}

std::string tagLabel(std::string_view name, std::string_view comment) {
    return trim(name) + " - " + cleanComment(comment);
}

std::string configurationDatabaseName(std::string_view projectName) {
    return std::string(projectName.substr(0, projectName.empty() ? 0 : projectName.size() - 1));
}

std::string configurationConnectionString(std::string_view projectName, const datasources::Server& server) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=" +
           configurationDatabaseName(projectName) + ";Data Source=" + server.databaseDataSource();
}

std::string likeLiteral(std::string_view archiveName) {
    std::string out;
    out.reserve(archiveName.size() + 8);
    for (char c : archiveName) {
        switch (c) {
        case '\'':
            out += "''";
            break;
        case '%':
            out += "[%]";
            break;
        case '_':
            out += "[_]";
            break;
        case '[':
            out += "[[]";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string tagQuery(std::string_view archiveName) {
    return "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE '" + likeLiteral(archiveName) + "'";
}

void readArchiveTree(const std::string& projectName, TagListSource tagList,
                     datasources::Connection& masterConnection, ScratchList& archiveNames, TreeSink& tree,
                     const datasources::Server& server) {
    datasources::DataSet& rows = tagList.dataSet;
    tagList.connection.setConnectionString(
        platform::fromAnsi(configurationConnectionString(projectName, server)));
    datasources::runQuery(tagList.connection, platform::fromAnsi(kArchiveQuery), rows);
    datasources::readRows(
        rows,
        [&](datasources::DataSet& row) {
            archiveNames.append(trim(datasources::toTextStrict(row.field(0))));
        },
        [&] { archiveNames.clear(); });

    tree.clear();
    for (int i = 0; i < archiveNames.count(); ++i) {
        const std::string archive = archiveNames.item(i);
        const TreeSink::Node node = tree.addArchive(archive);
        datasources::runQuery(tagList.connection, platform::fromAnsi(tagQuery(archive)), rows);
        datasources::readRows(rows, [&](datasources::DataSet& row) {
            const std::string name = datasources::toTextLenient(row.field(0));
            const std::string comment = datasources::toTextLenient(row.field(1));
            tree.addTag(node, tagLabel(name, comment));
        });
    }

    masterConnection.close();
    tagList.connection.close();
}

} // namespace catalogue
