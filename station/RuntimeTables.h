#pragma once
// The station's own tables in a project's runtime database: the builder creates and fills them, the
// archive provider reads them. Both spell the tables and their columns from here. station/README.md
// describes what the columns hold.
#include <cstdint>
#include <string>

#include "platform/DateTime.h"

namespace station::runtime {

// One row per tag of the project's archives.
struct Tags {
    static constexpr const char* table = "tags";
    static constexpr const char* id = "id";           // what Vals::tag refers to
    static constexpr const char* archive = "archive"; // the archive's name
    static constexpr const char* name = "name";       // the tag's name within its archive

    // The table in the database attached as schema.
    static std::string create(const std::string& schema) {
        return "CREATE TABLE IF NOT EXISTS " + schema + "." + table + " (" + id + " INTEGER PRIMARY KEY, " +
               archive + " TEXT NOT NULL, " + name + " TEXT NOT NULL, UNIQUE (" + archive + ", " + name +
               "))";
    }
};

// One row per archived value, one value per tag and time stamp.
struct Vals {
    static constexpr const char* table = "vals";
    static constexpr const char* tag = "tag";     // Tags::id
    static constexpr const char* time = "t";      // storedTime(): UTC, milliseconds since 1899-12-30 00:00
    static constexpr const char* id = "id";       // counts the tag's values from 1
    static constexpr const char* value = "value"; // the double's bit pattern; Null for Null
    static constexpr const char* quality = "quality";
    static constexpr const char* flags = "flags";

    // The columns that a station writes, by name: the vals of a station made by an earlier version have
    // one more, value_real, which SQLite computes from value and nothing reads.
    static std::string written() {
        return std::string(tag) + ", " + time + ", " + id + ", " + value + ", " + quality + ", " + flags;
    }

    static std::string create(const std::string& schema) {
        return "CREATE TABLE IF NOT EXISTS " + schema + "." + table + " (" + tag + " INTEGER NOT NULL, " +
               time + " INTEGER NOT NULL, " + id + " INTEGER NOT NULL, " + value + " INTEGER, " + quality +
               " INTEGER NOT NULL, " + flags + " INTEGER NOT NULL, PRIMARY KEY (" + tag + ", " + time +
               ")) WITHOUT ROWID";
    }
};

// A time stamp as Vals::time keeps it: whole milliseconds since the day-count epoch, so that a stored
// time and the date value it is served as share their zero.
constexpr std::int64_t storedTime(platform::SysTime t) {
    return platform::sinceDayCountEpoch(t).count();
}
constexpr platform::SysTime fromStoredTime(std::int64_t stored) {
    return platform::fromDayCountEpoch<platform::SysTime>(platform::Milliseconds{stored});
}

} // namespace station::runtime
