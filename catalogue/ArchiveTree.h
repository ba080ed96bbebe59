#pragma once
// The project's Tag Logging archives and their tags, as texts for the archive and tag tree.
#include <string>
#include <string_view>

namespace catalogue {

// Removes every character with a code of 32 or below from both ends; bytes of 128 and above stay.
std::string trim(std::string_view text);

// A tag comment as the tree shows it: control characters become blanks, the ends are trimmed, and
// nothing left gives "No Comment".
std::string cleanComment(std::string_view comment);

// Tag name + " - " + cleaned comment; the label always holds " - " after the name.
std::string tagLabel(std::string_view name, std::string_view comment);

// The configuration database of a project: the runtime database's name without its last character.
std::string configurationDatabaseName(std::string_view projectName);
std::string configurationConnectionString(std::string_view projectName);

// An archive name as a T-SQL LIKE pattern that matches only that name: quotes doubled, and
// "%", "_" and "[" bracketed, so that one archive's node never collects another archive's tags.
std::string likeLiteral(std::string_view archiveName);

inline constexpr const char* kArchiveQuery = "Select ARCHIVNAME from PDE#ARCHIVES";
std::string tagQuery(std::string_view archiveName);

} // namespace catalogue
