#!/usr/bin/env bash
# Builds both toolchains and runs every test. Ends with "N passed, N failed, N skipped".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh

source scripts/wine-session.sh
trap wine_session_end EXIT

status=0
ctest --preset native 2>&1 | tee build/native/ctest.log || status=1
ctest --preset windows 2>&1 | tee build/windows/ctest.log || status=1

# What ran, as CTest's output says of each test (scripts/count-tests.sh): skipped tests are not counted
# as passed, and the entries that only run a Windows program's tests (label "runner") not at all, but
# for a failure of their own.
passed=0
failed=0
skipped=0
for build in build/native build/windows; do
  runners=$(ctest --test-dir "$build" -N -L '^runner$' 2>/dev/null | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p')
  # shellcheck disable=SC2086 # one name a word
  if ! counts=$(bash scripts/count-tests.sh "$build/ctest.log" $runners); then
    status=1
    continue
  fi
  read -r p f s <<<"$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
done
((failed == 0)) || status=1
echo "$passed passed, $failed failed, $skipped skipped"
exit $status
