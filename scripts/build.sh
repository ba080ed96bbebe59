#!/usr/bin/env bash
# Installs what is missing, then builds.
#   bash scripts/build.sh       everything: native (the core's tests with sanitizers), windows
#                               (Tarvello.exe and its tests) and the optimised tarvello-station tool
#   bash scripts/build.sh app   what opens Tarvello on a demo station: Tarvello.exe, TarvelloExport.exe,
#                               the stand-in station's DLL and its tarvello-station.exe for Wine
#   bash scripts/build.sh tool  the optimised tarvello-station tool
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TARVELLO_SET_UP:-}" ] || bash scripts/setup.sh # scripts/run.sh has just run it
case "${1:-}" in
app)
  cmake --preset windows >/dev/null
  cmake --build --preset windows-app -j2
  exit 0
  ;;
tool)
  cmake --preset native-release >/dev/null
  cmake --build --preset station-tool -j2
  exit 0
  ;;
esac
cmake --preset native-release >/dev/null
cmake --build --preset station-tool -j2
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
cmake --preset native >/dev/null
cmake --build --preset native -j2
