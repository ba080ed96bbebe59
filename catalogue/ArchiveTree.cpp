/*
 * Fills an archive-and-tag tree for a project. It first reads every archive name into a
 * ScratchList, then runs one LIKE query per archive through the same connection and data set,
 * giving each row's name and comment to a TreeSink. Labels are built as trimmed name, " - ", and a
 * cleaned comment. HeldTextTree keeps the station's wide text, while the default sink path goes
 * through the ANSI code page. likeLiteral escapes each archive name so that its pattern matches
 * only that name.
 */
#include "catalogue/ArchiveTree.h"

#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/Query.h"
#include "datasources/Variant.h"
#include "datasources/VariantText.h"
#include "platform/CodePage.h"
#include "platform/Text.h"

#include <type_traits>

namespace catalogue {

namespace {

// Copies the view that platform::trimmed returns, so the result owns its text.
template <class C> std::basic_string<C> trimmedText(std::basic_string_view<C> text) {
    return std::basic_string<C>(platform::trimmed<C>(text));
}

// Trims, turns inner control characters into blanks, then trims again; "\tA\nB " gives "A B", and
// an empty or all-blank comment gives "No Comment".
template <class C> std::basic_string<C> cleanedComment(std::basic_string_view<C> comment) {
    std::basic_string<C> text = trimmedText(comment);
    // The unsigned cast keeps bytes of 128 and above, which are negative as plain char, from being
    // taken as control characters.
    for (C& c : text)
        if (static_cast<std::make_unsigned_t<C>>(c) < 32) c = ' ';
    text = trimmedText(std::basic_string_view<C>(text));
    if (!text.empty()) return text;
    const std::string_view none = "No Comment";
    return std::basic_string<C>(none.begin(), none.end());
}

template <class C>
std::basic_string<C> labelOf(std::basic_string_view<C> name, std::basic_string_view<C> comment) {
    // A NUL-terminated array of C, so that the same + works for both char and wchar_t strings.
    const C dash[] = {' ', '-', ' ', 0};
    return trimmedText(name) + dash + cleanedComment(comment);
}

// A field's text as the station holds it: wide text up to an embedded NUL; any other value as the
// ANSI conversion prints it (digits and separators, which every code page holds).
std::wstring heldText(const datasources::Variant& value) {
    // Every non-wide value goes through the lenient text conversion and is then widened from the
    // ANSI code page.
    if (value.type() != datasources::VarType::WText)
        return platform::fromAnsi(datasources::toTextLenient(value));
    const std::wstring& text = value.textValue();
    // find gives npos when there is no NUL, and substr then keeps the whole text.
    return text.substr(0, text.find(L'\0'));
}

} // namespace

std::string trim(std::string_view text) {
    return trimmedText(text);
}

std::string cleanComment(std::string_view comment) {
    return cleanedComment(comment);
}

std::string tagLabel(std::string_view name, std::string_view comment) {
    return labelOf(name, comment);
}

std::wstring tagLabel(std::wstring_view name, std::wstring_view comment) {
    return labelOf(name, comment);
}

// The default keeps the sink's narrow-label path: both variants become text leniently before the
// label is built.
void TreeSink::addTag(Node archive, const datasources::Variant& name, const datasources::Variant& comment) {
    addTag(archive, tagLabel(datasources::toTextLenient(name), datasources::toTextLenient(comment)));
}

// The returned Node is the archive's index in nodes; it stays valid until clear().
TreeSink::Node HeldTextTree::addArchive(const std::string& name) {
    nodes.push_back({platform::fromAnsi(name), {}});
    return nodes.size() - 1;
}

void HeldTextTree::addTag(Node archive, const std::string& label) {
    nodes[archive].second.push_back(platform::fromAnsi(label));
}

void HeldTextTree::addTag(Node archive, const datasources::Variant& name,
                          const datasources::Variant& comment) {
    // Builds the label from wide text, so characters outside the ANSI code page survive.
    nodes[archive].second.push_back(tagLabel(heldText(name), heldText(comment)));
}

// Drops the last character, so "CC_Plant_R" gives "CC_Plant_"; an empty name stays empty instead
// of taking size() - 1 from zero.
std::string configurationDatabaseName(std::string_view projectName) {
    return std::string(projectName.substr(0, projectName.empty() ? 0 : projectName.size() - 1));
}

std::string configurationConnectionString(std::string_view projectName, const datasources::Server& server) {
    return "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=" +
           configurationDatabaseName(projectName) + ";Data Source=" + server.databaseDataSource();
}

// Example: "A_1%" becomes "A[_]1[%]", and "O'B" becomes "O''B", which is safe inside the quoted
// literal.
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

// The archive names must all be read before the tag queries start, because each tag query reuses
// rows and overwrites the previous result.
void readArchiveTree(const std::string& projectName, TagListSource tagList,
                     datasources::Connection& masterConnection, ScratchList& archiveNames, TreeSink& tree,
                     const datasources::Server& server) {
    datasources::DataSet& rows = tagList.dataSet;
    // The connection string is set before the first query, so both phases read the configuration
    // database.
    tagList.connection.setConnectionString(
        platform::fromAnsi(configurationConnectionString(projectName, server)));
    datasources::runQuery(tagList.connection, platform::fromAnsi(kArchiveQuery), rows);
    datasources::readRows(
        rows,
        [&](datasources::DataSet& row) {
            // Strict conversion is used for the archive name; the trimmed text is what tagQuery
            // later matches against ARCNAME.
            archiveNames.append(trim(datasources::toTextStrict(row.field(0))));
        },
        [&] { archiveNames.clear(); });

    tree.clear();
    for (int i = 0; i < archiveNames.count(); ++i) {
        // Copied out of the list, so the archive's name stays fixed while rows is re-filled.
        const std::string archive = archiveNames.item(i);
        const TreeSink::Node node = tree.addArchive(archive);
        datasources::runQuery(tagList.connection, platform::fromAnsi(tagQuery(archive)), rows);
        datasources::readRows(
            rows, [&](datasources::DataSet& row) { tree.addTag(node, row.field(0), row.field(1)); });
    }

    // Both connections are closed only after the last archive's tags are read.
    masterConnection.close();
    tagList.connection.close();
}

} // namespace catalogue
