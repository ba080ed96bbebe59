#include "catalogue/Selection.h"

#include "datasources/SelectionEntry.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <stdexcept>

namespace catalogue {

using datasources::selectionEntry;
using datasources::tagReference;

namespace {

// The text with its letters in lower case (ASCII, Latin-1 and Cyrillic, the letters of WinCC's names),
// to tell a name that differs from an existing one only in case.
std::wstring folded(std::string_view ansi) {
    std::wstring text = platform::fromAnsi(ansi);
    for (wchar_t& c : text) {
        if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F))
            c = static_cast<wchar_t>(c + 0x20);
        else if (c >= 0x400 && c <= 0x40F)
            c = static_cast<wchar_t>(c + 0x50);
    }
    return text;
}

// " (there is X)": the archive, tag reference or entry that the name gives in another case, if any.
std::string sameButInCase(const std::vector<ArchiveTags>& tree, std::string_view name) {
    const std::wstring wanted = folded(name);
    std::vector<std::string> found;
    const auto consider = [&](const std::string& text) {
        if (text != name && folded(text) == wanted &&
            std::find(found.begin(), found.end(), text) == found.end())
            found.push_back(text);
    };
    for (const auto& [archive, labels] : tree) {
        consider(archive);
        for (const std::string& label : labels) {
            const std::string entry = selectionEntry(archive, label);
            consider(tagReference(entry));
            consider(entry);
        }
    }
    if (found.empty()) return {};
    std::string hint = found.size() == 1 ? " (there is " : " (there are ";
    for (std::size_t i = 0; i < found.size(); ++i)
        hint += (i ? ", " : "") + found[i];
    return hint + ")";
}

} // namespace

std::vector<std::string> entriesForNames(const std::vector<ArchiveTags>& tree,
                                         const std::vector<std::string>& names) {
    std::vector<std::string> entries;
    for (const std::string& tag : names) {
        bool archiveFound = false; // an archive whose name starts the name
        bool wholeArchive = false; // an archive of the whole name
        bool found = false;
        for (const auto& [name, labels] : tree) {
            const bool whole = tag == name;
            if (!whole && tag.rfind(name + "\\", 0) != 0) continue;
            archiveFound = true;
            wholeArchive = wholeArchive || whole;
            for (const std::string& label : labels) {
                const std::string entry = selectionEntry(name, label);
                if (whole || tagReference(entry) == tag || entry == tag) {
                    entries.push_back(entry);
                    found = true;
                }
            }
        }
        if (found) continue;
        if (wholeArchive) throw std::runtime_error("Archive has no tags: " + tag);
        // Matching stays exact, as the archive provider matches: a name in another case only hints.
        const std::size_t backslash = tag.find('\\');
        if (const std::string hint = sameButInCase(tree, tag); !hint.empty())
            throw std::runtime_error(
                (archiveFound || backslash != std::string::npos ? "Tag not found: " : "Archive not found: ") +
                tag + hint);
        if (!archiveFound) throw std::runtime_error("Archive not found: " + tag.substr(0, backslash));
        throw std::runtime_error("Tag not found: " + tag);
    }
    return entries;
}

std::vector<std::string> entriesForNode(const NodeTexts& node) {
    std::vector<std::string> entries;
    if (!node.childTexts.empty()) {
        entries.reserve(node.childTexts.size());
        for (const std::string& child : node.childTexts)
            entries.push_back(selectionEntry(node.text, child));
    } else if (node.hasParent) {
        entries.push_back(selectionEntry(node.parentText, node.text));
    }
    return entries;
}

} // namespace catalogue
