#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each one natively and under Wine.
# Usage: bash bench/run.sh [name-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
filter=${1:-}
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j2 --target benches
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
cmake --build --preset windows -j2 --target benches
source scripts/wine-session.sh
trap wine_session_end EXIT
for b in build/native-release/bench/*_bench; do
  [ -x "$b" ] || continue
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== native $(basename "$b")"
  "$b"
done
# What the window's export of a million values is held against: the sqlite3 shell dumping the same
# table raw, the fastest of three.
million=${TARVELLO_BENCH_STATION:-build/bench-station}/CC_Million_R.sqlite
if [ -e "$million" ]; then
  best=
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    sqlite3 "$million" ".mode list" "select tag, t, id, value, quality, flags from vals" >build/bench-dump.txt
    s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
  done
  rm -f build/bench-dump.txt
  export TARVELLO_SQLITE_DUMP_SECONDS=$best
  echo "== sqlite3 shell: the raw dump of $million takes $best s"
fi
for b in build/windows/bench/*_bench.exe; do
  [ -e "$b" ] || continue
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== wine $(basename "$b")"
  wine "$b"
done
# The benches that drive whole programs from the shell (strace counts their writes).
for b in bench/*_bench.sh; do
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== $(basename "$b")"
  source "$b"
done
