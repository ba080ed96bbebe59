#pragma once
// The tests' own PostgreSQL (cmake/postgres.sh, started by CTest's fixture "postgres"): a fresh database
// per test, and what a table holds, read back through the same ODBC.
#include "database/Odbc.h"
#include "platform/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace database::testing {

// "Server=127.0.0.1;Port=N;Uid=tarvello;Pwd=..." from the file that TARVELLO_POSTGRES names.
inline std::string serverPart() {
    const char* file = std::getenv("TARVELLO_POSTGRES");
    if (!file) throw std::runtime_error("TARVELLO_POSTGRES is not set: run the test through CTest");
    std::string path(file);
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path; // the host's file system under Wine
#endif
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    if (text.empty()) throw std::runtime_error("no server in " + path + ": is the postgres fixture running?");
    return text;
}

inline std::string connectionString(const std::string& database) {
    return "Driver={PostgreSQL Unicode};" + serverPart() + ";Database=" + database;
}

inline std::string password() {
    const std::string part = serverPart();
    return part.substr(part.find("Pwd=") + 4);
}

// A new empty database: the connection string to it.
inline std::string freshDatabase(const std::string& name) {
    Connection admin(connectionString("postgres"), true);
    Statement s(admin);
    s.execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    s.execute("CREATE DATABASE " + name);
    return connectionString(name);
}

// Each row of a query, every column as text (Null: nothing).
inline std::vector<std::vector<std::optional<std::string>>> rows(const std::string& connection,
                                                                 const std::string& sql, int columns) {
    Connection c(connection);
    Statement s(c);
    s.execute(sql);
    std::vector<std::vector<std::optional<std::string>>> result;
    while (s.fetch()) {
        result.emplace_back();
        for (int i = 1; i <= columns; ++i)
            result.back().push_back(s.text(i));
    }
    s.close();
    c.rollback();
    return result;
}

// A value as the tests compare them: its time (UTC, to the millisecond), its exact double or Null,
// its quality.
struct StoredValue {
    std::int64_t tagId = 0;
    std::string utc;
    std::optional<double> value;
    std::optional<std::int64_t> quality;
    friend bool operator==(const StoredValue& a, const StoredValue& b) {
        const bool sameValue = a.value.has_value() == b.value.has_value() &&
                               (!a.value || *a.value == *b.value ||
                                (*a.value != *a.value && *b.value != *b.value)); // NaN is NaN here
        return a.tagId == b.tagId && a.utc == b.utc && sameValue && a.quality == b.quality;
    }
    friend std::ostream& operator<<(std::ostream& out, const StoredValue& v) {
        out << v.tagId << " " << v.utc << " ";
        if (v.value) {
            std::ostringstream number;
            number.precision(17);
            number << *v.value;
            out << number.str();
        } else {
            out << "Null";
        }
        return out << " q" << (v.quality ? std::to_string(*v.quality) : "Null");
    }
};

// tarvello_values in the order of tag, time and insertion (PostgreSQL's ctid within one time).
inline std::vector<StoredValue> storedValues(Connection& c) {
    Statement s(c);
    s.execute("SELECT tag_id, to_char(utc AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), value, quality "
              "FROM tarvello_values ORDER BY tag_id, utc, ctid");
    std::vector<StoredValue> result;
    while (s.fetch())
        result.push_back({*s.integer(1), *s.text(2), s.real(3), s.integer(4)});
    s.close();
    c.rollback();
    return result;
}
inline std::vector<StoredValue> storedValues(const std::string& connection) {
    Connection c(connection);
    return storedValues(c);
}

inline std::string iso(platform::SysTime t) {
    return platform::isoText(t);
}

} // namespace database::testing
