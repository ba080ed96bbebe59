#!/usr/bin/env bash
# Installs what is missing, then builds.
#   bash scripts/build.sh       everything: native (the core's tests with sanitizers), windows
#                               (Tarvello.exe and its tests) and the optimised tarvello-station tool
#   bash scripts/build.sh app   only what opens Tarvello on a demo station: Tarvello.exe and the tool
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native-release >/dev/null
cmake --build --preset station-tool -j2
cmake --preset windows >/dev/null
if [ "${1:-}" = app ]; then
  cmake --build --preset windows-app -j2
  exit 0
fi
cmake --build --preset windows -j2
cmake --preset native >/dev/null
cmake --build --preset native -j2
