/*
 * Holds the master and tag-list connections, with their commands and data sets, for one server.
 * projects() runs the master command's query. readTree hands both connections to readArchiveTree.
 * The vector overloads fill throwaway archive-name lists and return only the tree's nodes.
 */
#include "catalogue/DataModule.h"

#include "catalogue/ProjectDiscovery.h"
#include "platform/CodePage.h"

#include <stdexcept>
#include <utility>

namespace catalogue {

DataModule::DataModule(const datasources::Server& server) {
    setServer(server);
    // listProjects runs the text of the master connection's first command, so this sets the query
    // that projects() sends.
    ADOCommand1.setText(platform::fromAnsi(kProjectQuery));
    ADOCommand_TagList.setText(L" ");
}

void DataModule::setServer(const datasources::Server& server) {
    server_ = server;
    ADOConnection1.setConnectionString(platform::fromAnsi(masterConnectionString(server_)));
}

std::vector<std::string> DataModule::projects() {
    return listProjects(ADOConnection1, ADODataSet1);
}

std::optional<std::string> DataModule::chooseProject(const std::optional<std::string>& name) {
    const std::vector<std::string> listed = projects();
    // An empty list wins even over a given name: the result is nullopt and nothing is thrown.
    if (listed.empty()) return std::nullopt;
    if (!name) return listed.front();
    // The match is exact and case-sensitive, so a name that differs only in case reaches the throw
    // below.
    for (const std::string& p : listed)
        if (p == *name) return p;
    throw std::runtime_error("Project not found: " + *name);
}

void DataModule::readTree(const std::string& project, ScratchList& archiveNames, TreeSink& tree) {
    readArchiveTree(project, {ADOConnection_TagList, ADODataSet_TagList}, ADOConnection1, archiveNames, tree,
                    server_);
}

std::vector<ArchiveTags> DataModule::readTree(const std::string& project) {
    NameVector archiveNames;
    TreeVector tree;
    readTree(project, archiveNames, tree);
    return std::move(tree.nodes);
}

std::vector<HeldTextTree::Archive> DataModule::readHeldTexts(const std::string& project) {
    NameVector archiveNames;
    HeldTextTree tree;
    readTree(project, archiveNames, tree);
    return std::move(tree.nodes);
}

} // namespace catalogue
