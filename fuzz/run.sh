#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a while (default 600 s), adding
# the inputs that reach new code to its corpus in fuzz/corpus/<name>/.
# Usage: bash fuzz/run.sh [seconds] [name-filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
seconds=${1:-600}
filter=${2:-}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target $(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//' | grep -- "$filter" | tr '\n' ' ')
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  name=${target%_fuzz}
  [[ "$name" == *"$filter"* ]] || continue
  mkdir -p "fuzz/corpus/$name" "build/fuzz/findings/$name"
  echo "== $name: $seconds s"
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$name/" "fuzz/corpus/$name" 2>&1 |
    grep -E 'stat::number_of_executed_units|stat::new_units_added|ERROR|check failed|Done' || true
done
