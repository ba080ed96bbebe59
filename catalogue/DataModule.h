#pragma once
// The catalogue's data components, one set for the window and the command line: the master
// catalogue's connection, which lists the projects, and the configuration database's, which reads the
// archive and tag tree, each with its one command and a data set for its results.
#include "catalogue/ArchiveTree.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/Server.h"

#include <optional>
#include <string>
#include <vector>

namespace catalogue {

class DataModule {
  public:
    explicit DataModule(const datasources::Server& server = {});

    datasources::Connection ADOConnection1{"ADOConnection1"};
    datasources::Command ADOCommand1{"ADOCommand1", ADOConnection1};
    datasources::DataSet ADODataSet1{"ADODataSet1"};
    datasources::Connection ADOConnection_TagList{"ADOConnection_TagList"};
    datasources::Command ADOCommand_TagList{"ADOCommand_TagList", ADOConnection_TagList};
    datasources::DataSet ADODataSet_TagList{"ADODataSet_TagList"};

    // The WinCC server read: this machine's unless another is set, before the first reading.
    const datasources::Server& server() const { return server_; }
    void setServer(const datasources::Server& server);

    // The server's projects, in its order; empty when it lists none. Leaves the master catalogue open.
    std::vector<std::string> projects();
    // The project named when the server lists it, else the first one listed; nothing when it lists
    // none. Throws std::runtime_error "Project not found: NAME" for a name it does not list.
    std::optional<std::string> chooseProject(const std::optional<std::string>& name);
    // The project's archives into the scratch list, then their tags into the tree; closes both
    // connections.
    void readTree(const std::string& project, ScratchList& archiveNames, TreeSink& tree);
    // The same into plain vectors, for reading without a window: in the ANSI code page, as the
    // selection entries and file names take them, or as the station holds the texts, for showing.
    std::vector<ArchiveTags> readTree(const std::string& project);
    std::vector<HeldTextTree::Archive> readHeldTexts(const std::string& project);

  private:
    datasources::Server server_;
};

} // namespace catalogue
