/*
 * Checks a server name before it goes into connection strings, and builds each connection's Data
 * Source from it. named throws std::invalid_argument with the text that serverNameProblem returns.
 * The three Data Source accessors share dataSource, each with its own local form and instance
 * spelling. The local form is used for this machine; otherwise the name is used as given, or with
 * the default instance added when it has none.
 */
#include "datasources/Server.h"

#include <stdexcept>

namespace datasources {
namespace {

bool asciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The character shown as it is, or as its code when it is a control character or not ASCII.
std::string shown(char c) {
    const auto code = static_cast<unsigned char>(c);
    // Printable ASCII other than the space is shown quoted; a space or a tab shows as its code,
    // for example "the character 0x09".
    if (code > 32 && code < 127) return std::string("\"") + c + "\"";
    static const char hex[] = "0123456789ABCDEF";
    return std::string("the character 0x") + hex[code >> 4] + hex[code & 15];
}

// Reports only the first problem, checked in order: empty, too long, then the first character that
// is neither a letter, a digit nor in others. For example, "ab#" as the computer name gives "the
// computer name holds "#", which it cannot hold".
std::string partProblem(std::string_view part, const char* what, std::size_t longest,
                        std::string_view others) {
    if (part.empty()) return std::string(what) + " is empty";
    if (part.size() > longest)
        return std::string(what) + " is longer than " + std::to_string(longest) + " characters";
    for (char c : part)
        if (!asciiLetterOrDigit(c) && others.find(c) == std::string_view::npos)
            return std::string(what) + " holds " + shown(c) + ", which it cannot hold";
    return {};
}

} // namespace

std::string serverNameProblem(std::string_view name) {
    // Without a backslash, npos keeps the whole text as the computer name and no instance is
    // checked. With one, "PC1\" leaves an empty instance name, which is a problem.
    const std::size_t slash = name.find('\\');
    const std::string_view computer = name.substr(0, slash);
    std::string problem = partProblem(computer, "the computer name", 253, "-_.");
    // "." and ".." are this machine and a folder's parent, not computers.
    if (problem.empty() && !asciiLetterOrDigit(computer.front()))
        problem = "the computer name begins with " + shown(computer.front()) + ", which it cannot";
    if (problem.empty() && slash != std::string_view::npos)
        problem = partProblem(name.substr(slash + 1), "the instance name", 16, "_$");
    // For example, "PC 1" gives ""PC 1" is not a server: the computer name holds the character
    // 0x20, which it cannot hold".
    return problem.empty() ? problem : "\"" + std::string(name) + "\" is not a server: " + problem;
}

Server Server::named(std::string_view name) {
    const std::string problem = serverNameProblem(name);
    if (!problem.empty()) throw std::invalid_argument(problem);
    Server server;
    server.name_ = name;
    return server;
}

std::string Server::dataSource(const char* localForm, const char* instance) const {
    if (isLocal()) return localForm;
    // A name that already has an instance is used as given. "PLANT2" becomes "PLANT2\WINCC" for
    // the master and database connections, and "PLANT2\WinCC" for the archive.
    return name_.find('\\') == std::string::npos ? name_ + "\\" + instance : name_;
}

std::string Server::masterDataSource() const {
    return dataSource("\\WINCC", "WINCC");
}

std::string Server::databaseDataSource() const {
    return dataSource(".\\WINCC", "WINCC");
}

std::string Server::archiveDataSource() const {
    return dataSource(".\\WinCC", "WinCC");
}

} // namespace datasources
