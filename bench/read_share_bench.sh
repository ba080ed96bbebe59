#!/usr/bin/env bash
# What the export adds to the archive provider's read. A bare ADO client (bench/bare_reader.cpp: late
# bound, forward-only, Fields fetched once, writing nothing) reads a tag's values; TarvelloExport.exe
# writes the same values to a text file. Both are whole processes under Wine, the fastest of three
# each, less each one's fastest run over an empty window (the process's start, COM, the catalogue).
# Prints, at 1 and 10 million values, the read's share: bare read / export (goal at least 0.9), and
# the export's peak memory at 10 million values (GNU time's maximum resident size of the Wine process).
# Beside it, the share against the bare read with a second, sleeping thread (bare_reader
# --beside-a-thread): what the stand-in's locks cost any process of two threads under Wine.
# Sourced by bench/run.sh in its Wine session (the bench station then exists); by hand:
# bash bench/run.sh read_share.
set -euo pipefail
: "${root:?run it through bench/run.sh}"
turns=${READ_SHARE_TURNS:-3}
station=${TARVELLO_BENCH_STATION:-$root/build/bench-station}
exe=${READ_SHARE_EXE:-$root/build/windows/console/TarvelloExport.exe}
reader="$root/build/windows/bench/bare_reader.exe"
work="$root/build/bench-read-share"
export TARVELLO_STATION="$station" TZ=UTC
if [ ! -e "$station/CC_Bench_R.sqlite" ] || [ ! -e "$station/CC_Million_R.sqlite" ]; then
  echo "read_share_bench: no bench station in $station: the other benches make it (bash bench/run.sh export)" >&2
  return 1
fi

export_run() { # FROM TO
  rm -rf "$work/out" && mkdir -p "$work/out"
  timed wine "$exe" --project "$project" --tag "$archive\\Tag1" --from "$1" --to "$2" --format text \
    --out "$(winepath -w "$work/out")"
}
read_run() { # FROM TO [--beside-a-thread]
  timed wine "$reader" "$project" "TAG:R,'$archive\\Tag1',$1.000,$2.000" "${@:3}"
}

mkdir -p "$work"
# One value a second from 2024-01-01 00:00:00 universal.
for size in ${READ_SHARE_SIZES:-1 10}; do
  if [ "$size" = 1 ]; then project=CC_Million_R archive=Million to="2024-01-12 13:46:39"; else
    project=CC_Bench_R archive=Bench to="2024-04-25 17:46:39"; fi
  from="2024-01-01 00:00:00" empty_from="2023-01-01 00:00:00" empty_to="2023-01-01 00:00:01"
  reads=() exports=() empty_reads=() empty_exports=() threaded=()
  for _ in $(seq "$turns"); do
    empty_reads+=("$(read_run "$empty_from" "$empty_to")")
    empty_exports+=("$(export_run "$empty_from" "$empty_to")")
    reads+=("$(read_run "$from" "$to")")
    rows=$(sed -n 's/ rows.*//p' "$work/out.txt")
    exports+=("$(export_run "$from" "$to")")
    threaded+=("$(read_run "$from" "$to" --beside-a-thread)")
  done
  lines=$(($(cat "$work"/out/*.txt | wc -l) - 1))
  r=$(best "${reads[@]}") e=$(best "${exports[@]}") er=$(best "${empty_reads[@]}") ee=$(best "${empty_exports[@]}")
  t=$(best "${threaded[@]}")
  echo "read_share_bench: $size M values ($rows rows read, $lines value lines written), load $(cut -d' ' -f1-3 /proc/loadavg):" \
    "bare read $r s - $er s empty, export $e s - $ee s empty:" \
    "$(awk -v r="$r" -v e="$e" -v er="$er" -v ee="$ee" -v t="$t" 'BEGIN { printf "read %.2f s, export %.2f s, share %.2f (goal at least 0.9); beside a thread the read %.2f s, share %.2f", r - er, e - ee, (r - er) / (e - ee), t - er, (t - er) / (e - ee) }')"
  if [ "$size" = 10 ] && command -v /usr/bin/time >/dev/null; then
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%M" -o "$work/mem.txt" wine "$exe" --project "$project" --tag "$archive\\Tag1" \
      --from "$from" --to "$to" --format text --out "$(winepath -w "$work/out")" >/dev/null 2>&1
    echo "read_share_bench: the export's peak resident memory at 10 M values: $(awk '{ printf "%.1f", $1 / 1024 }' "$work/mem.txt") MB (under 64 MB)"
  fi
done
rm -rf "$work"
