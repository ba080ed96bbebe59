#!/usr/bin/env bash
# Counts what a CTest run's output (its log) says of each test: prints "PASSED FAILED SKIPPED".
#   bash scripts/count-tests.sh LOG [RUNNER...]
# A RUNNER is an entry that only runs other entries (cmake/WineTests.cmake, label "runner"): it counts
# only when it fails. Skipped: the test said so (GTEST_SKIP, SKIP_RETURN_CODE) or is disabled. Every
# other end (failed, not run for a missing program or a failed fixture, timed out) is a failure. Exits 1
# when the log has no CTest summary, or its total differs from the tests counted here.
set -euo pipefail
log=$1
shift
awk -v runners="$*" '
  BEGIN {
    n = split(runners, list, " ")
    for (i = 1; i <= n; i++) runner[list[i]] = 1
  }
  # "  12/340 Test  #12: name ........   Passed    0.12 sec", the dots absent after a long name.
  /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    line = $0
    sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", line)
    if (!match(line, /(   Passed|\*\*\*[A-Z]).* +[0-9.]+ sec$/)) next
    status = substr(line, RSTART)
    name = substr(line, 1, RSTART - 1)
    sub(/ +\.* *$/, "", name)
    sub(/^ +/, "", status)
    if (status ~ /^Passed/) kind = "passed"
    else if (status ~ /^\*\*\*Skipped/ || status ~ /^\*\*\*Not Run \(Disabled\)/) kind = "skipped"
    else kind = "failed"
    # CTest leaves disabled tests out of its total.
    if (status !~ /^\*\*\*Not Run \(Disabled\)/) ++entries
    if (name in runner && kind != "failed") next
    count[kind]++
  }
  /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    total = $0
    sub(/.* failed out of /, "", total)
    sub(/[^0-9].*/, "", total)
  }
  END {
    if (total == "") { print "count-tests: no CTest summary in " FILENAME > "/dev/stderr"; exit 1 }
    if (total + 0 != entries) {
      print "count-tests: " FILENAME " lists " entries " tests of " total > "/dev/stderr"
      exit 1
    }
    print count["passed"] + 0, count["failed"] + 0, count["skipped"] + 0
  }
' "$log"
