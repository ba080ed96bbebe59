#!/usr/bin/env bash
# Runs the portable core's tests under valgrind memcheck, natively and without sanitizers (valgrind
# and AddressSanitizer exclude each other). Exits non-zero on any memory error, leak or failed test.
# Slow (tens of minutes on two cores), so not part of the README's test command.
#
#   scripts/valgrind.sh [build folder]     default: build/valgrind
#
# Left out under valgrind, for time alone (each runs natively with sanitizers in every ctest run):
#   the fault loops over whole export runs (ExportFaults.Every*, ExportFaults.Fetch*), a hundred runs of
#   65000 rows each; the 65000-row split cases of the export run (ExportRunTest.Splits*); the archive of
#   100000 tags (ConnectBadData.ArchiveOf100000*).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/valgrind}
cd "$root"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTARVELLO_SANITIZE=OFF -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
targets=(platform_tests datasources_tests station_tests exporting_tests catalogue_tests)
cmake --build "$build" -j2 --target "${targets[@]}"

# glibc's AVX2 wmemcmp compares whole 32-byte blocks, within the page, past the end of short strings;
# this valgrind does not replace it and reports each such read.
suppressions=$build/glibc-avx2.supp
cat >"$suppressions" <<'SUPP'
{
   glibc-wmemcmp-avx2-reads-whole-blocks
   Memcheck:Addr32
   fun:__wmemcmp_avx2_movbe
}
SUPP

slow='ExportFaults.Every*:ExportFaults.Fetch*:ExportRunTest.Splits*:ConnectBadData.ArchiveOf100000*'
export TARVELLO_SOURCE_DIR=$root
failed=0
for target in "${targets[@]}"; do
    binary=$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)
    if [[ -z $binary ]]; then
        echo "valgrind: $target was not built" >&2
        failed=1
        continue
    fi
    log=$build/$target.valgrind.log
    start=$SECONDS
    if valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --suppressions="$suppressions" \
        --log-file="$log" "$binary" --gtest_filter="-$slow" >"$build/$target.out" 2>&1; then
        echo "valgrind: $target clean ($((SECONDS - start)) s)"
    else
        echo "valgrind: $target FAILED ($((SECONDS - start)) s): see $log and $build/$target.out" >&2
        failed=1
    fi
done
exit $failed
