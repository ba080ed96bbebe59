/*
 * Scans the command line for a single server option and turns its name into a server. Arguments
 * that are not a server option are skipped, and with none the default-constructed server comes
 * back. Both spellings share the checks that follow: a second option is refused, and a name the
 * server refuses is reported with the option as it was given.
 */
#include "app/StartOptions.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace app {

namespace {

// Switches on Windows take any case: /SERVER is /server.
bool sameOption(std::string_view given, std::string_view option) {
    return given.size() == option.size() &&
           std::equal(given.begin(), given.end(), option.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

datasources::Server startServer(const std::vector<std::string>& args) {
    datasources::Server server;
    bool named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        if (sameOption(std::string_view(option).substr(0, 9), "--server=")) {
            value = option.substr(9);
            // Drops the "=" so that an error names the option in the user's case, e.g. "--SERVER"
            // for "--SERVER=x".
            option = option.substr(0, 8);
        } else if (sameOption(option, "/server") || sameOption(option, "--server")) {
            if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a server name");
            value = args[++i];
        } else {
            continue;
        }
        if (named) throw std::invalid_argument("the server is named twice");
        try {
            server = datasources::Server::named(value);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(option + ": " + e.what());
        }
        named = true;
    }
    return server;
}

} // namespace app
