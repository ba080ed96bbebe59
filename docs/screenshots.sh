#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Wine in Xvfb: collapsed after start, and
# expanded after "Connect". Wine draws the window frame itself here (a prefix of its own with
# Decorated=N), so that the caption shows without a window manager.
#   bash docs/screenshots.sh [Tarvello.exe] [station folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/app/Tarvello.exe}
station=${2:-$root/build/demo-station}
[ -f "$exe" ] || { echo "screenshots: no $exe (build the windows preset first)" >&2; exit 1; }
[ -e "$station/master.sqlite" ] || { echo "screenshots: no station in $station" >&2; exit 1; }
dll=$root/build/windows/station/TarvelloStation.dll
[ -f "$dll" ] || { echo "screenshots: no $dll (build the windows preset first)" >&2; exit 1; }

export WINEPREFIX=$root/build/screenshot-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
n=120
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
app=
finish() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    wineserver -k 2>/dev/null || true # this prefix's own server
    kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
fi
# The program reads through ADO: the stand-in answers as ADODB.Connection in this prefix too.
wine regsvr32 /s "$dll" </dev/null >/dev/null 2>&1

TARVELLO_STATION=$station wine "$exe" </dev/null >/dev/null 2>&1 &
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshots: the window did not appear" >&2; exit 1; }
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
