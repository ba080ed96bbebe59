#pragma once
// The tarvello-station command line (see station/README.md):
//   create DIR
//   demo DIR
//   generate DIR --project P --archive A --tags N --values M
//   import DIR --project P --archive A --tag T [--comment C] FILE.csv
//   live DIR --project P --archive A --tags T1,T2,... --rate R --until TIME
//   slow DIR SECONDS
//   lag DIR SECONDS
//   end DIR included|excluded
#include "platform/DateTime.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace station {

// Returns the exit status. A failure writes one line to err and leaves the station as it was.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The demo station, in a folder without a station; its week of values ends at end.
void buildDemo(const std::string& hostFolder, platform::SysTime end);

} // namespace station
