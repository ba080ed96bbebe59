#!/usr/bin/env bash
# A plant of 4,000 archived tags: TarvelloExport.exe --incremental against a plain run over the same
# tags, both whole processes under Wine as a scheduled task starts them, taking turns, the fastest of
# each counting.
#   1. 4,000 tags x 3,600 values: the first incremental run against a plain run over the same values
#      (at most 1.05 x).
#   2. The same tags with nothing new: an incremental run whose windows hold no value against a plain
#      run over an hour without values (at most 1.1 x), and the bytes that the incremental run writes
#      to the state and its journal, counted by strace over the process's writes (at most 4 x the
#      state's size).
# Then, per tag, where a plain run's time goes (bench/plant_phases_bench.exe): the query, the rows and
# files, the state.
# Sourced by bench/run.sh in its Wine session; by hand: bash bench/run.sh plant.
set -euo pipefail
: "${root:?run it through bench/run.sh}"
tags=${PLANT_TAGS:-4000}
values=${PLANT_VALUES:-3600}
turns=${PLANT_TURNS:-3}
station="$root/build/bench-plant-$tags-$values"
exe="$root/build/windows/console/TarvelloExport.exe"
work="$root/build/bench-plant-runs"
tool="$root/build/native-release/station/tarvello-station"
if [ ! -e "$station/CC_Plant_R.sqlite" ]; then
  rm -rf "$station"
  "$tool" create "$station"
  echo "making $tags tags of $values values in $station ..."
  "$tool" generate "$station" --project CC_Plant_R --archive Plant --tags "$tags" --values "$values"
fi
export TARVELLO_STATION="$station" TZ=UTC

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
common=(--project CC_Plant_R --tag Plant --format text)

# 1. Every value, plain and incremental.
plain=() incremental=()
for _ in $(seq "$turns"); do
  rm -rf "$work" && mkdir -p "$work/plain" "$work/incremental"
  plain+=("$(timed wine "$exe" "${common[@]}" --from "2024-01-01 00:00" --to "2024-01-01 01:00" --out "$(winepath -w "$work/plain")")")
  incremental+=("$(timed wine "$exe" "${common[@]}" --incremental --from "2024-01-01 00:00" --out "$(winepath -w "$work/incremental")")")
done
files=$(find "$work/incremental" -name 'Plant#*.txt' | wc -l)
lines=$(find "$work/incremental" -name 'Plant#*.txt' -exec cat {} + | wc -l)
p=$(best "${plain[@]}") i=$(best "${incremental[@]}")
echo "plant_bench: $tags tags x $values values ($((lines - files)) value lines in $files files): plain $p s," \
  "--incremental $i s: $(ratio "$i" "$p") x (at most 1.05 x)"

# 2. Nothing new: the state says every tag has come to a few minutes ago.
plain=() incremental=()
for _ in $(seq "$turns"); do
  plain+=("$(timed wine "$exe" "${common[@]}" --from "2024-01-02 00:00" --span 1h --out "$(winepath -w "$work/plain")")")
  incremental+=("$(timed wine "$exe" "${common[@]}" --incremental --out "$(winepath -w "$work/incremental")")")
done
state_size=$(stat -c %s "$work/incremental/TarvelloExport.state")
trace="$work/strace.txt"
strace -f -y -qq -e trace=write,pwrite64,writev -o "$trace" wine "$exe" "${common[@]}" --incremental \
  --out "$(winepath -w "$work/incremental")" >/dev/null 2>&1
written=$({ grep -E 'TarvelloExport\.(state|journal)|~Tarvello-' "$trace" || true; } |
  sed -nE 's/.*= ([0-9]+)$/\1/p' | awk '{ s += $1 } END { print s + 0 }')
p=$(best "${plain[@]}") i=$(best "${incremental[@]}")
echo "plant_bench: $tags tags, nothing new: plain $p s, --incremental $i s: $(ratio "$i" "$p") x (at most 1.1 x);" \
  "$written bytes written to the state, its journal and temporary files, against a state of $state_size bytes" \
  "(at most 4 x)"
rm -rf "$work"
TARVELLO_STATION="$station" TZ=UTC wine "$root/build/windows/bench/plant_phases.exe"
