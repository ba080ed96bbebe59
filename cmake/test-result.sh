#!/bin/sh
# One test of a Windows test program whose tests ran together: shows its result file and passes,
# fails or skips (77) as the test did. Usage: test-result.sh RESULTS-FOLDER FILE-NAME
file="$1/$2"
if [ ! -f "$file" ]; then
  echo "no result: the run of the program's tests ended before this one (its own test shows why)"
  exit 1
fi
cat "$file"
case "$(head -n 1 "$file")" in
  passed) exit 0 ;;
  skipped) exit 77 ;;
  *) exit 1 ;;
esac
