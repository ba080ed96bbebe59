#include "catalogue/Selection.h"

#include "datasources/SelectionEntry.h"

#include <stdexcept>

namespace catalogue {

using datasources::selectionEntry;
using datasources::tagReference;

std::vector<std::string> entriesForNames(const std::vector<ArchiveTags>& tree,
                                         const std::vector<std::string>& names) {
    std::vector<std::string> entries;
    for (const std::string& tag : names) {
        bool found = false;
        for (const auto& [name, labels] : tree) {
            const bool whole = tag == name;
            if (!whole && tag.rfind(name + "\\", 0) != 0) continue;
            for (const std::string& label : labels) {
                const std::string entry = selectionEntry(name, label);
                if (whole || tagReference(entry) == tag || entry == tag) {
                    entries.push_back(entry);
                    found = true;
                }
            }
            found = found || whole;
        }
        if (!found) throw std::runtime_error("Tag not found: " + tag);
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
