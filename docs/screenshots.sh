#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Wine in Xvfb: collapsed after start, expanded
# after "Connect", and with an archive's tags and "Files and values" open with some choices made
# (docs/screenshot-session.sh sets up Xvfb and the prefix).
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

# The second archive's tags (Tab to the tree, which selects its first archive, then Down and Enter),
# then "Files and values >>" and in its group CSV files, quality codes and one value every hour. Clicks
# are at places of the window's own frame: Wine draws it 3 pixels wide with a 21-pixel caption, so the
# client area starts at 3, 24.
click() { xdotool mousemove --window "$window" $((3 + $1)) $((24 + $2)) click 1; sleep 0.3; }
xdotool key Tab key Down key Return
sleep 0.5
click 457 371 # Files and values >>
sleep 1
click 176 439 # the format list, where Down and Enter take the next item
xdotool key Down key Return
sleep 0.3
click 294 439 # Quality codes
click 155 467 # Every
click 150 390 # the export path, to leave no choice with the focus rectangle
xdotool mousemove --window "$window" 1000 1000
sleep 1
import -window "$window" "$root/docs/window.png"

# A preview: the list's second entry (a pressure that swings every half hour), then F3. Its title is the entry, which holds a backslash.
click 300 109
xdotool key F3
preview=
for _ in $(seq 50); do
    preview=$(xdotool search --onlyvisible --name '\\' 2>/dev/null | head -n 1 || true)
    [ -n "$preview" ] && break
    sleep 0.1
done
[ -n "$preview" ] || { import -window root /tmp/noprev.png; echo "screenshots: no preview came up" >&2; exit 1; }
sleep 4
import -window "$preview" "$root/docs/preview.png"
echo "screenshots: docs/window-collapsed.png, docs/window-expanded.png, docs/window.png and docs/preview.png"
