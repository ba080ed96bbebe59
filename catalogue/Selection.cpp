#include "catalogue/Selection.h"

namespace catalogue {

std::string selectionEntry(std::string_view archiveName, std::string_view tagLabel) {
    std::string entry(archiveName);
    entry += '\\';
    entry += tagLabel;
    return entry;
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
