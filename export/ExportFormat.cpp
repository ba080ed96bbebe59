/*
 * Builds the export files' names, checks their length and makes the text files' header line.
 * exportDirectory and baseName give the pieces that firstFileName and continuationFileName join,
 * and checkPathLength is applied to each full name before use.
 */
#include "export/ExportFormat.h"

#include "platform/CodePage.h"

#include <cstring>

namespace exporting {
std::string exportDirectory(std::string_view pathText) {
    std::string directory(pathText);
    if (directory.size() > 3) directory += '\\';
    return directory;
}

std::string baseName(std::string_view entry) {
    std::string base(entry);
    for (char& c : base)
        if (c != '\0' && std::strchr("\\/*:><?|\"", c)) c = '#';
    return base;
}

std::string firstFileName(std::string_view directory, std::string_view base, std::string_view extension) {
    std::string name(directory);
    name += base;
    name += extension;
    return name;
}

std::string continuationFileName(std::string_view directory, std::string_view base, int k,
                                 std::string_view extension) {
    std::string name(directory);
    name += base;
    // For base "T", k = 2 and ".csv" this gives directory + "T#_2.csv".
    name += "#_";
    name += std::to_string(k);
    name += extension;
    return name;
}

PathTooLongError::PathTooLongError(std::string path, std::size_t length)
    : std::runtime_error("The export file path has " + std::to_string(length) +
                         " characters; a path must stay below 260: " + path),
      path_(std::move(path)) {}

void checkPathLength(const std::string& path) {
    // Characters, not bytes: a double-byte code page takes two bytes for some characters.
    const std::size_t length = path.size() <= kMaxPathLength ? path.size() : platform::fromAnsi(path).size();
    if (length > kMaxPathLength) throw PathTooLongError(path, length);
}

std::string headerLine(std::string_view caption) {
    // The Russian words for number, UTC time, local time( and value, in Windows-1251.
    std::string line = "\"\xCD\xEE\xEC\xE5\xF0\"  \"UTC \xE2\xF0\xE5\xEC\xFF\"  \""
                       "\xCB\xEE\xEA\xE0\xEB\xFC\xED\xEE\xE5 \xE2\xF0\xE5\xEC\xFF(";
    // The caption goes in unchanged, between the parentheses of the local-time title.
    line += caption;
    line += ")\"  \"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\"\r\n";
    return line;
}

} // namespace exporting
