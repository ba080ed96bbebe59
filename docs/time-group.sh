#!/usr/bin/env bash
# Takes a screenshot of the time group after "Connect" in each locale the tests use, from the real
# window under Wine in Xvfb: docs/time-group-<locale>.png. The window frame is Wine's own (a prefix
# with Decorated=N, as docs/screenshots.sh makes it), so the client area's place in the shot is known.
#   bash docs/time-group.sh [Tarvello.exe] [station folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/app/Tarvello.exe}
station=${2:-$root/build/demo-station}
[ -f "$exe" ] || { echo "time-group: no $exe (build the windows preset first)" >&2; exit 1; }
[ -e "$station/master.sqlite" ] || { echo "time-group: no station in $station" >&2; exit 1; }

export WINEPREFIX=$root/build/screenshot-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
n=120
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
finish() {
    wineserver -k 2>/dev/null || true # this prefix's own server
    kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
fi

for locale in en_US de_DE ru_RU fi_FI; do
    LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8 TARVELLO_STATION=$station wine "$exe" </dev/null >/dev/null 2>&1 &
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "time-group: the window did not appear ($locale)" >&2; exit 1; }
    sleep 1
    # "Connect": Tab from the project list to the button, then Enter.
    xdotool windowfocus --sync "$window" key Tab key Return
    sleep 1.5
    shot=$(mktemp --suffix=.png)
    import -window "$window" "$shot"
    # The frame is as wide on every side; the caption and the top frame take the rest of the 27 pixels
    # that the window is taller than its client area (436 pixels at design). The time group lies at
    # 248, 208 in the main group, which starts 49 pixels down.
    width=$(identify -format %w "$shot")
    border=$(((width - 526) / 2))
    top=$((27 - border))
    convert "$shot" -crop "273x105+$((border + 248))+$((top + 49 + 208))" +repage -strip \
        "$root/docs/time-group-$locale.png"
    rm -f "$shot"
    wineserver -k 2>/dev/null || true
    while [ -n "$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null)" ]; do sleep 0.1; done
done
echo "time-group: docs/time-group-{en_US,de_DE,ru_RU,fi_FI}.png"
