#include "app/StartOptions.h"

#include <stdexcept>

namespace app {

datasources::Server startServer(const std::vector<std::string>& args) {
    datasources::Server server;
    bool named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        if (option.rfind("--server=", 0) == 0) {
            value = option.substr(9);
            option = "--server";
        } else if (option == "/server" || option == "--server") {
            if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a server name");
            value = args[++i];
        } else {
            throw std::invalid_argument("unknown argument \"" + option +
                                        "\"; Tarvello takes /server NAME only");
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
