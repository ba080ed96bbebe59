#pragma once
// tarvello-station live: the station as a live archive. It adds values to tags in real time while
// programs read the station, each batch of them in a short transaction of its own (see
// station/README.md).
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace station {

struct LiveRun {
    std::string hostFolder; // the station's folder, as the SQLite library sees it
    std::string project;    // created with the archive and the tags when missing
    std::string archive;
    std::vector<std::string> tags;
    int rate = 1;              // values a second and tag, from 1 to 1000
    platform::SysTime until{}; // the last time stamp written: the run ends once it is
};

// The value stamped at t, so that a reader can check any value by its time alone: t's milliseconds
// since 1970 modulo 1,000,003, divided by 1000.
double liveValue(platform::SysTime t);

// Adds values until run.until and returns 0; stopped by SIGINT or SIGTERM, it commits what it holds and
// returns 128 + the signal's number. Throws std::runtime_error when it cannot write, and before it
// writes anything when the values missing up to now are too many to fill.
int runLive(const LiveRun& run);

} // namespace station
