#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Wine in Xvfb: collapsed after start, and
# expanded after "Connect" (docs/screenshot-session.sh sets up Xvfb and the prefix).
#   bash docs/screenshots.sh [Tarvello.exe] [station folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/app/Tarvello.exe}
station=${2:-$root/build/demo-station}
name=screenshots
source "$root/docs/screenshot-session.sh"

TARVELLO_STATION=$station wine "$exe" </dev/null >/dev/null 2>&1 &
wait_window
for p in $(pgrep -f 'Tarvello.exe' || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && app=$p
done
sleep 1
import -window "$window" "$root/docs/window-collapsed.png"

# "Connect": Tab from the project list to the button, then Space.
xdotool windowfocus --sync "$window" key Tab key space
sleep 1.5
import -window "$window" "$root/docs/window-expanded.png"
echo "screenshots: docs/window-collapsed.png and docs/window-expanded.png"
