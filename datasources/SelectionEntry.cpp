/*
 * Joins an archive name and a tag label with a backslash, and cuts an entry back at its first " -
 * ".
 */
#include "datasources/SelectionEntry.h"

namespace datasources {

std::string selectionEntry(std::string_view archiveName, std::string_view tagLabel) {
    std::string entry(archiveName);
    entry += '\\';
    entry += tagLabel;
    return entry;
}

std::string tagReference(std::string_view entry) {
    // Only the first " - " counts, so "A\T - x - y" gives "A\T".
    const size_t dash = entry.find(" - ");
    return dash == std::string_view::npos ? std::string() : std::string(entry.substr(0, dash));
}

} // namespace datasources
