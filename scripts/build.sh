#!/usr/bin/env bash
# Installs what is missing, then builds.
#   bash scripts/build.sh       everything: native (the core's tests with sanitizers), windows
#                               (Tarvello.exe and its tests) and the optimised tarvello-station tool
#   bash scripts/build.sh app   only what opens Tarvello on a demo station: Tarvello.exe, the stand-in
#                               station and the tool (scripts/run.sh builds TarvelloExport.exe next)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TARVELLO_SET_UP:-}" ] || bash scripts/setup.sh # scripts/run.sh has just run it
if [ "${1:-}" = app ]; then
  # The two trees configure at once, and build side by side in one make that shares two jobs between
  # them: the windows targets do not wait for the tool, nor a core for the other tree.
  cmake --preset native-release >/dev/null &
  native=$!
  cmake --preset windows >/dev/null
  wait "$native"
  printf '%s\n' 'all: tool windows' \
    'tool: ; +@cmake --build --preset station-tool' \
    'windows: ; +@cmake --build --preset windows-app' | make -j2 --no-print-directory -f - all
  exit 0
fi
cmake --preset native-release >/dev/null
cmake --build --preset station-tool -j2
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
cmake --preset native >/dev/null
cmake --build --preset native -j2
