#!/usr/bin/env bash
# Builds both toolchains and runs every test. Ends with "N passed, N failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh

source scripts/wine-session.sh
trap wine_session_end EXIT

status=0
ctest --preset native 2>&1 | tee build/native/ctest.log || status=1
ctest --preset windows 2>&1 | tee build/windows/ctest.log || status=1

passed=0
failed=0
for log in build/native/ctest.log build/windows/ctest.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "test.sh: no test summary in $log" >&2
    status=1
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
done
((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
