#pragma once
// Entries of the selected-tags list: archive name + "\" + tag label.
#include <string>
#include <string_view>
#include <utility>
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

// The entries that ARCHIVE\TAG or ARCHIVE names pick from the archive and tag tree, as double-clicks
// would add them: an archive gives all its tags in tree order; ARCHIVE\TAG gives the tag of that name
// (the entry's tag reference), or the entry of that whole text. Names match exactly, as the archive
// provider matches them. Throws std::runtime_error for a name that picks nothing: "Archive not found:
// ARCHIVE", "Archive has no tags: ARCHIVE" or "Tag not found: ARCHIVE\TAG", followed by " (there is
// ...)" where the tree holds the name in another case.
using ArchiveTags = std::pair<std::string, std::vector<std::string>>; // archive name, tag labels
std::vector<std::string> entriesForNames(const std::vector<ArchiveTags>& tree,
                                         const std::vector<std::string>& names);

} // namespace catalogue
