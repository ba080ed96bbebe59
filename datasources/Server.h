#pragma once
// The WinCC server whose databases and archives are read: this machine's instance, or another server
// of the plant, named on the command line. Its name goes into connection strings, so only the text of
// a computer name, with an optional instance, is taken.
#include <string>
#include <string_view>

namespace datasources {

class Server {
  public:
    // This machine's instance WINCC.
    Server() = default;

    // NAME (its instance WINCC) or NAME\INSTANCE. Throws std::invalid_argument, saying why, for any
    // other text.
    static Server named(std::string_view name);

    bool isLocal() const { return name_.empty(); }
    // As given; empty for this machine.
    const std::string& name() const { return name_; }

    // The Data Source of the master catalogue's connection: "\WINCC" here.
    std::string masterDataSource() const;
    // The Data Source of a configuration database's connection: ".\WINCC" here.
    std::string databaseDataSource() const;
    // The Data Source of the archive provider's connection: ".\WinCC" here.
    std::string archiveDataSource() const;

  private:
    std::string dataSource(const char* localForm, const char* instance) const;
    std::string name_;
};

// Why the text cannot name a server; empty when it can: a computer name of letters, digits, "-", "_"
// and ".", up to 253 characters and beginning with a letter or a digit, optionally followed by "\" and
// an instance name of up to 16 letters, digits, "_" and "$".
std::string serverNameProblem(std::string_view name);

} // namespace datasources
