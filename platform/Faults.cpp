/*
 * Backs the fault-injection calls with one process-wide Table of Point and one stall setting, each
 * built on first use by a function-local static. shouldFail checks the stall first, and that check
 * may never return, so a call that stalls is counted by the stall but never reaches the table.
 * arm, disarmAll and calls pass straight to the table. stallAt and stallFromEnvironment only fill
 * the stall setting, which disarmAll leaves as it is.
 */
#include "platform/Faults.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace platform::faults {
namespace {

Table<Point>& table() {
    static Table<Point> t;
    return t;
}

struct Stall {
    std::mutex mutex;
    // Count matches no real call, so no stall fires until stallAt sets a point.
    Point point = Point::Count;
    int nth = 0;
    int seen = 0;
    std::string marker;
};

Stall& stall() {
    static Stall s;
    return s;
}

[[noreturn]] void stallForEver(const std::string& marker) {
    // The marker is created empty, or emptied, as the sign a watching test waits for. If it cannot
    // be opened, the call still waits.
    if (std::FILE* f = std::fopen(marker.c_str(), "wb")) std::fclose(f);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours{1});
}

void stallIfDue(Point point) {
    Stall& s = stall();
    std::string marker;
    {
        const std::lock_guard lock(s.mutex);
        // seen counts only calls at the stalled point. Once seen passes nth it never equals nth
        // again, so at most one call stalls. The marker is copied under the lock and the wait
        // happens outside it, so other threads keep going.
        if (s.point != point || ++s.seen != s.nth) return;
        marker = s.marker;
    }
    stallForEver(marker);
}

} // namespace

void arm(Point point, int nth, unsigned long code) {
    table().arm(point, nth, code);
}
void disarmAll() {
    table().disarmAll();
}
bool shouldFail(Point point, unsigned long& code) {
    stallIfDue(point);
    return table().shouldFail(point, code);
}
int calls(Point point) {
    return table().calls(point);
}

void stallAt(Point point, int nth, const std::string& marker) {
    Stall& s = stall();
    const std::lock_guard lock(s.mutex);
    s.point = point;
    s.nth = nth;
    s.seen = 0;
    s.marker = marker;
}

bool stallFromEnvironment() {
    const char* value = std::getenv("TARVELLO_STALL");
    if (!value) return true;
    const std::string_view text(value);
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    // Only the first two colons split the value, so the marker may hold colons. "write:3:/tmp/m"
    // gives name "write", count "3" and marker "/tmp/m".
    const std::string_view name = text.substr(0, first), count = text.substr(first + 1, second - first - 1);
    const std::pair<std::string_view, Point> points[] = {
        {"create", Point::FileCreate}, {"write", Point::FileWrite},      {"flush", Point::FileFlush},
        {"close", Point::FileClose},   {"rename", Point::FileRename},    {"open", Point::FileOpen},
        {"read", Point::FileRead},     {"check", Point::FileCheck},      {"stat", Point::FileStat},
        {"remove", Point::FileRemove}, {"journal", Point::StateJournal}, {"fold", Point::StateFold}};
    int nth = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), nth);
    // The count must be all digits and at least 1. "0", "3x" or "+3" make the call return false
    // and arm nothing.
    if (error != std::errc() || end != count.data() + count.size() || nth < 1) return false;
    for (const auto& [pointName, point] : points)
        if (pointName == name) {
            stallAt(point, nth, std::string(text.substr(second + 1)));
            return true;
        }
    return false;
}

} // namespace platform::faults
