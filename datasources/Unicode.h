#pragma once
// The conversions live with the stand-in station, their only user, in station/Unicode.h; the archive
// rows (station/ArchiveRows.cpp) still name them here.
#include "station/Unicode.h"

namespace datasources {

using station::fromUtf16;
using station::fromUtf8;
using station::toUtf16;
using station::toUtf8;

} // namespace datasources
