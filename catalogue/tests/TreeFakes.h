#pragma once
// The window's components that Connect reads through, with its list and tree as plain vectors.
#include "catalogue/ArchiveTree.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"

#include <exception>

#include <string>
#include <utility>
#include <vector>

namespace treefakes {

using Tree_t = std::vector<catalogue::TreeVector::Archive>;

using Names = catalogue::NameVector;
using Tree = catalogue::TreeVector;

// The window's components that Connect reads through, with its list and tree as above.
struct Window {
    datasources::Connection master{"ADOConnection1"};
    datasources::Command masterCommand{"ADOCommand1", master};
    datasources::Connection tagList;
    datasources::Command tagListCommand;
    datasources::DataSet tagListRows{"ADODataSet_TagList"};
    Names names;
    Tree tree;

    explicit Window(datasources::Backend* backend = nullptr)
        : tagList("ADOConnection_TagList", backend), tagListCommand("ADOCommand_TagList", tagList) {}

    // As project discovery leaves it: the master catalogue's connection open.
    void openMaster() {
        master.setConnectionString(
            L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
            L"Initial Catalog=master;Data Source=\\WINCC");
        master.open();
    }
    void connect(const std::string& project) {
        catalogue::readArchiveTree(project, {tagList, tagListRows}, master, names, tree);
    }
    // The error text, empty when the reading completed.
    std::string connectError(const std::string& project) {
        try {
            connect(project);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

} // namespace treefakes
