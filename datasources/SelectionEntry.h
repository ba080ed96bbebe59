#pragma once
// A selection entry: archive name + "\" + tag label, the tag label being the tag's name, " - " and its
// comment. The selected-tags list holds entries; the archive command reads the tag reference from one,
// and the export files take their names from it. Parsed here alone, for the catalogue and the export.
#include <string>
#include <string_view>

namespace datasources {

std::string selectionEntry(std::string_view archiveName, std::string_view tagLabel);

// The part of a selection entry before its first " - ": archive name + "\" + tag name, as the archive
// provider names the tag. Empty for an entry without " - ".
std::string tagReference(std::string_view entry);

} // namespace datasources
