#pragma once
// The project's Tag Logging archives and their tags, as texts for the archive and tag tree.
#include "catalogue/Selection.h"
#include "datasources/Server.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datasources {
class Connection;
class DataSet;
class Variant;
} // namespace datasources

namespace catalogue {

// Removes every character with a code of 32 or below from both ends; bytes of 128 and above stay.
std::string trim(std::string_view text);

// A tag comment as the tree shows it: control characters become blanks, the ends are trimmed, and
// nothing left gives "No Comment".
std::string cleanComment(std::string_view comment);

// Tag name + " - " + cleaned comment; the label always holds " - " after the name. The wide form
// keeps the texts as the station holds them, for showing them whatever the ANSI code page.
std::string tagLabel(std::string_view name, std::string_view comment);
std::wstring tagLabel(std::wstring_view name, std::wstring_view comment);

// The configuration database of a project: the runtime database's name without its last character.
std::string configurationDatabaseName(std::string_view projectName);
std::string configurationConnectionString(std::string_view projectName,
                                          const datasources::Server& server = {});

// An archive name as a T-SQL LIKE pattern that matches only that name: quotes doubled, and
// "%", "_" and "[" bracketed, so that one archive's node never collects another archive's tags.
std::string likeLiteral(std::string_view archiveName);

inline constexpr const char* kArchiveQuery = "Select ARCHIVNAME from PDE#ARCHIVES";
std::string tagQuery(std::string_view archiveName);

// The never-visible list that holds the archive names between the two reading phases.
class ScratchList {
  public:
    virtual ~ScratchList() = default;
    virtual void clear() = 0;
    virtual void append(const std::string& text) = 0;
    virtual int count() const = 0;
    virtual std::string item(int index) const = 0;
};

// The archive and tag tree: archives at the top level, their tags below, added collapsed.
class TreeSink {
  public:
    using Node = std::uintptr_t;
    virtual ~TreeSink() = default;
    virtual void clear() = 0;
    virtual Node addArchive(const std::string& name) = 0;
    virtual void addTag(Node archive, const std::string& label) = 0;
    // A tag as the station sends its name and comment: by default its label in the ANSI code page.
    virtual void addTag(Node archive, const datasources::Variant& name, const datasources::Variant& comment);
};

// The list and the tree as plain vectors, for reading without a window (the command line, tests).
class NameVector : public ScratchList {
  public:
    std::vector<std::string> items;
    void clear() override { items.clear(); }
    void append(const std::string& text) override { items.push_back(text); }
    int count() const override { return static_cast<int>(items.size()); }
    std::string item(int index) const override { return items[static_cast<std::size_t>(index)]; }
};

class TreeVector : public TreeSink {
  public:
    using Archive = ArchiveTags;
    std::vector<Archive> nodes;
    void clear() override { nodes.clear(); }
    Node addArchive(const std::string& name) override {
        nodes.push_back({name, {}});
        return nodes.size() - 1;
    }
    void addTag(Node archive, const std::string& label) override { nodes[archive].second.push_back(label); }
};

// The tree with its texts as the station holds them, for showing (--list); archive names come
// through the scratch list, in the ANSI code page.
class HeldTextTree : public TreeSink {
  public:
    using Archive = std::pair<std::wstring, std::vector<std::wstring>>; // name, tag labels
    std::vector<Archive> nodes;
    void clear() override { nodes.clear(); }
    Node addArchive(const std::string& name) override;
    void addTag(Node archive, const std::string& label) override;
    void addTag(Node archive, const datasources::Variant& name, const datasources::Variant& comment) override;
};

// The tag-list components of the window: a connection, its first command and a data set.
struct TagListSource {
    datasources::Connection& connection;
    datasources::DataSet& dataSet;
};

// Reads the project's archives on the server into the scratch list, then each archive's tags into the
// tree, one query per archive, and closes the master catalogue's connection and the tag-list
// connection. An error ends the reading where it stands; the tree keeps what was added before it.
void readArchiveTree(const std::string& projectName, TagListSource tagList,
                     datasources::Connection& masterConnection, ScratchList& archiveNames, TreeSink& tree,
                     const datasources::Server& server = {});

} // namespace catalogue
