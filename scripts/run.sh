#!/usr/bin/env bash
# Builds everything and opens Tarvello.exe under Wine on a demo station: on $DISPLAY when there is
# one, otherwise in Xvfb, saving a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh

station="$root/build/demo-station"
if [ ! -e "$station/master.sqlite" ]; then
  rm -rf "$station"
  build/native/station/tarvello-station demo "$station"
fi
export TARVELLO_STATION="$station"
exe="$root/build/windows/app/Tarvello.exe"

if [ -n "${DISPLAY:-}" ]; then
  KEEP_DISPLAY=1 source scripts/wine-session.sh
  echo "Tarvello on the demo station $station"
  exec wine "$exe"
fi

source scripts/wine-session.sh
trap wine_session_end EXIT
mkdir -p screenshots
wine "$exe" </dev/null >/dev/null 2>&1 &
app=$!
sleep "${TARVELLO_SCREENSHOT_DELAY:-4}"
import -window root screenshots/tarvello.png
kill "$app" 2>/dev/null || true
echo "No display: Tarvello ran in Xvfb; screenshot saved to screenshots/tarvello.png"
