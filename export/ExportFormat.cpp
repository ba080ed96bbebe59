#include "export/ExportFormat.h"

#include "platform/CodePage.h"

#include <cstring>

namespace exporting {
namespace {

inline char* twoDigits(int v, char* out) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

} // namespace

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
    line += caption;
    line += ")\"  \"\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\"\r\n";
    return line;
}

char* TimeFormatter::format(platform::Milliseconds sinceEpoch, char* out) {
    const auto day = std::chrono::floor<std::chrono::days>(sinceEpoch);
    const auto rest = (sinceEpoch - day).count();
    if (day != day_) {
        const std::chrono::year_month_day date{std::chrono::sys_days{day}};
        char* p = twoDigits(static_cast<int>(static_cast<unsigned>(date.day())), date_);
        *p++ = '.';
        p = twoDigits(static_cast<int>(static_cast<unsigned>(date.month())), p);
        *p++ = '.';
        // Four digits, or as many as a year outside them takes, with a sign before the year 1.
        int year = static_cast<int>(date.year());
        if (year < 0) {
            *p++ = '-';
            year = -year;
        }
        char digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + year % 10);
            year /= 10;
        } while (year > 0 || n < 4);
        while (n > 0)
            *p++ = digits[--n];
        *p++ = ' ';
        dateLength_ = static_cast<std::size_t>(p - date_);
        day_ = day;
    }
    std::memcpy(out, date_, sizeof date_); // a fixed copy: the time overwrites the rest
    out += dateLength_;
    const int ofDay = static_cast<int>(rest);
    out = twoDigits(ofDay / 3'600'000, out);
    *out++ = separator_;
    out = twoDigits(ofDay / 60'000 % 60, out);
    *out++ = separator_;
    out = twoDigits(ofDay / 1000 % 60, out);
    *out++ = '.';
    const int z = ofDay % 1000;
    if (z >= 100) *out++ = static_cast<char>('0' + z / 100);
    if (z >= 10) *out++ = static_cast<char>('0' + z / 10 % 10);
    *out++ = static_cast<char>('0' + z % 10);
    return out;
}

} // namespace exporting
