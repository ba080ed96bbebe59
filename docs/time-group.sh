#!/usr/bin/env bash
# Takes a screenshot of the time group after "Connect" in each locale the tests use, from the real
# window under Wine in Xvfb: docs/time-group-<locale>.png. The window frame is Wine's own (a prefix
# with Decorated=N, as docs/screenshot-session.sh makes it), so the client area's place in the shot is known.
#   bash docs/time-group.sh [Tarvello.exe] [station folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/app/Tarvello.exe}
station=${2:-$root/build/demo-station}
name=time-group
source "$root/docs/screenshot-session.sh"

for locale in en_US de_DE ru_RU fi_FI; do
    LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8 TARVELLO_STATION=$station wine "$exe" </dev/null >/dev/null 2>&1 &
    wait_window "($locale)"
    sleep 1
    # "Connect": Tab from the project list to the button, then Enter.
    xdotool windowfocus --sync "$window" key Tab key Return
    sleep 1.5
    shot=$(mktemp --suffix=.png)
    import -window "$window" "$shot"
    # The frame is as wide on every side; the caption and the top frame take the rest of the 27 pixels
    # that the window is taller than its client area (463 and 436 pixels at design). The time group
    # lies at 248, 208 in the main group, which starts 49 pixels down.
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
