#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each one natively and under Wine.
# Usage: bash bench/run.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
filter=${1:-}
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j2
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
source scripts/wine-session.sh
trap wine_session_end EXIT
for b in build/native-release/bench/*_bench; do
  [ -x "$b" ] || continue
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== native $(basename "$b")"
  "$b"
done
for b in build/windows/bench/*_bench.exe; do
  [ -e "$b" ] || continue
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== wine $(basename "$b")"
  wine "$b"
done
