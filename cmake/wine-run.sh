#!/bin/sh
# Runs a Windows test binary under Wine, in the build's own prefix.
# scripts/test.sh starts the prefix's wineserver and Xvfb before CTest runs.
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/windows/wineprefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
