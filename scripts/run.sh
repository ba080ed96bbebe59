#!/usr/bin/env bash
# Builds what it needs (Tarvello.exe and the optimised tarvello-station tool, not the tests) and opens
# Tarvello.exe under Wine on a demo station: on $DISPLAY when there is one, otherwise in Xvfb, saving a
# screenshot once the window is shown. TarvelloExport.exe is built next, while the window is open.
set -euo pipefail
started=$(date +%s)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# A new Wine prefix takes some seconds to make: it is made while the build runs, and its Wine ends
# before the session below starts its own.
prefix="${WINEPREFIX:-$root/build/windows/wineprefix}"
boot=
if [ ! -e "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  (export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true) &
  boot=$!
fi
TARVELLO_SET_UP=1 bash scripts/build.sh app
[ -z "$boot" ] || wait "$boot"

station="$root/build/demo-station"
if [ ! -e "$station/master.sqlite" ]; then
  rm -rf "$station"
  build/native-release/station/tarvello-station demo "$station"
fi
export TARVELLO_STATION="$station"
exe="$root/build/windows/app/Tarvello.exe"

if [ -n "${DISPLAY:-}" ]; then
  KEEP_DISPLAY=1 source scripts/wine-session.sh
  echo "Tarvello on the demo station $station. TarvelloExport.exe is being built beside it"
  echo "(build/console-build.log); then, in the same Wine session, from the repository's folder:"
  echo "WINEPREFIX=$prefix TARVELLO_STATION=$station wine build/windows/console/TarvelloExport.exe --list"
  nice cmake --build --preset windows-console -j2 >build/console-build.log 2>&1 &
  exec wine "$exe"
fi

source scripts/wine-session.sh
trap wine_session_end EXIT
mkdir -p screenshots
wine "$exe" </dev/null >/dev/null 2>&1 &
app=$!
for _ in $(seq 600); do
  xdotool search --onlyvisible --name '^Tarvello$' >/dev/null 2>&1 && break
  sleep 0.1
done
shown=$(($(date +%s) - started))
sleep "${TARVELLO_SCREENSHOT_DELAY:-1}" # let it paint
import -window root screenshots/tarvello.png
kill "$app" 2>/dev/null || true
echo "No display: Tarvello ran in Xvfb, its window shown ${shown} s after the start of run.sh;"
echo "screenshot saved to screenshots/tarvello.png"
cmake --build --preset windows-console -j2 >build/console-build.log 2>&1 ||
  { cat build/console-build.log >&2; exit 1; }
echo "TarvelloExport.exe built: build/windows/console/TarvelloExport.exe"
