#pragma once
// Entries of the selected-tags list: archive name + "\" + tag label.
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// What the tree tells about the node a double-click or Enter acts on.
struct NodeTexts {
    std::string text;
    std::string parentText; // empty for a top-level node
    bool hasParent = false;
    std::vector<std::string> childTexts;
};

// An archive node adds one entry per tag, in tree order; a tag node adds its own entry; an archive
// without tags adds nothing.
std::vector<std::string> entriesForNode(const NodeTexts& node);

std::string selectionEntry(std::string_view archiveName, std::string_view tagLabel);

} // namespace catalogue
