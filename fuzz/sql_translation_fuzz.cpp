// The tag query of the archive tree, translated for the stand-in station and run by SQLite, against
// SQL Server's answer: the query for an archive returns exactly the tags of that archive. Also, any
// text at all is either translated or refused with a data-layer error.
#include "catalogue/ArchiveTree.h"
#include "datasources/DataError.h"
#include "station/StationSql.h"
#include "fuzz/FuzzCheck.h"
#include "platform/CodePage.h"

#include <sqlite3.h>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// SQL Server compares names without regard to ASCII case and to trailing blanks.
std::string serverKey(std::string name) {
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

struct Db {
    sqlite3* db = nullptr;
    Db() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE \"PDE#TAGs\"(VARNAME TEXT, COMMENTS TEXT, ARCNAME TEXT)", nullptr,
                     nullptr, nullptr);
    }
    ~Db() { sqlite3_close(db); }
    void add(const std::string& tag, const std::string& archive) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO \"PDE#TAGs\" VALUES(?, '', ?)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, tag.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, archive.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        station::translateSql(platform::fromCodePage(bytes, 1252));
    } catch (const datasources::DataError&) {
    }

    // Two archive names from the input, split at its first '|', trimmed as the tree trims them.
    const size_t bar = bytes.find('|');
    const std::string own = catalogue::trim(bytes.substr(0, bar));
    const std::string other = bar == std::string::npos ? "Other" : catalogue::trim(bytes.substr(bar + 1));
    if (own.empty() || own.find('\0') != std::string::npos || other.find('\0') != std::string::npos) return 0;

    Db db;
    db.add("OWN", utf8(platform::fromCodePage(own, 1252)));
    db.add("OTHER", utf8(platform::fromCodePage(other, 1252)));
    const std::wstring sql =
        station::translateSql(platform::fromCodePage(catalogue::tagQuery(own), 1252));
    sqlite3_stmt* st = nullptr;
    const int prepared = sqlite3_prepare_v2(db.db, utf8(sql).c_str(), -1, &st, nullptr);
    FUZZ_CHECK(prepared == SQLITE_OK, "the translated tag query does not run: %s", sqlite3_errmsg(db.db));
    bool sawOwn = false, sawOther = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string tag = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        (tag == "OWN" ? sawOwn : sawOther) = true;
    }
    sqlite3_finalize(st);
    FUZZ_CHECK(sawOwn, "the archive's own tag is missing for [%s]", own.c_str());
    FUZZ_CHECK(sawOther == (serverKey(own) == serverKey(other)), "archive [%s] %s the tags of [%s]",
               own.c_str(), sawOther ? "collects" : "misses", other.c_str());
    return 0;
}
