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
  [[ "$(basename "$b")" == database_bench.exe ]] && continue
  echo "== wine $(basename "$b")"
  wine "$b"
done

# The database output: TarvelloExport --db of the 10 M values into a PostgreSQL of the bench's own, then
# psql's \copy of the same rows, from a CSV file into the same table, emptied; the ratio of the two.
if [[ database_bench == *"$filter"* ]]; then
  pg=build/bench-postgres
  sh cmake/postgres.sh start "$pg"
  trap 'sh cmake/postgres.sh stop "$pg"; wine_session_end' EXIT
  echo "== wine database_bench.exe"
  TARVELLO_POSTGRES=$PWD/$pg/connection wine build/windows/bench/database_bench.exe
  psql=(/usr/lib/postgresql/15/bin/psql -q -h 127.0.0.1 -p "$(cat "$pg/port")" -U tarvello -d bench)
  export PGPASSWORD=$(cat "$pg/password")
  csv=$PWD/build/bench-database.csv
  "${psql[@]}" -c "\\copy tarvello_values TO '$csv' CSV"
  "${psql[@]}" -c "TRUNCATE tarvello_values"
  start=$(date +%s.%N)
  "${psql[@]}" -c "\\copy tarvello_values FROM '$csv' CSV"
  copy=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  rows=$("${psql[@]}" -At -c "SELECT count(*) FROM tarvello_values")
  program=$(cat build/bench-database.seconds)
  rm -f "$csv" build/bench-database.seconds
  awk -v c="$copy" -v p="$program" -v n="$rows" 'BEGIN {
    printf "database_bench: psql \\copy of the same %d rows %.2f s (%.0f rows/s); TarvelloExport --db %.2f s: %.2f x of \\copy (at least 0.25 x)\n", n, c, n / c, p, c / p }'
fi
# The benches that drive whole programs from the shell (strace counts their writes), with two helpers:
# the fastest of the times given, and the seconds a command takes from its start to its end (its
# output in $work/out.txt, $work being the bench's own folder), failing when it fails.
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
for b in bench/*_bench.sh; do
  [[ "$(basename "$b")" == *"$filter"* ]] || continue
  echo "== $(basename "$b")"
  source "$b"
done
