#!/usr/bin/env bash
# Installs what is missing, then builds both presets: native (tests with sanitizers, the station tool)
# and windows (Tarvello.exe and its tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j2
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
