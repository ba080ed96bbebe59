#!/usr/bin/env bash
# Measures the time from starting Tarvello.exe to its window painted, under Wine on a demo station:
# RUNS runs (5 by default), each time and the median. Run it in a Wine session:
#   export root=$PWD; source scripts/wine-session.sh; bash app/measure-startup.sh [Tarvello.exe] [station]
# "Painted": the window is on screen and the pixel inside its project row shows the face colour.
# As on Windows, where the desktop is always there, Wine's desktop process is kept running through the
# runs by a small idle program (Wine's notepad); otherwise each run would first start the desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/windows/app/Tarvello.exe}
export TARVELLO_STATION=${2:-${TARVELLO_STATION:-$root/build/demo-station}}
runs=${RUNS:-5}
[ -f "$exe" ] || { echo "measure-startup: no $exe (build the windows preset first)" >&2; exit 1; }
[ -e "$TARVELLO_STATION/master.sqlite" ] || { echo "measure-startup: no station in $TARVELLO_STATION" >&2; exit 1; }

# The Windows process started with a marker in its environment.
process_of() {
    for p in $(pgrep -f "$1" || true); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "TARVELLO_MEASURE=$2" && { echo "$p"; return; }
    done
}

TARVELLO_MEASURE=desktop-$$ wine notepad </dev/null >/dev/null 2>&1 &
sleep 3
desktop=$(process_of notepad.exe "desktop-$$")
trap '[ -n "$desktop" ] && kill "$desktop" 2>/dev/null' EXIT

times=()
for i in $(seq "$runs"); do
    marker="$$-$i"
    start=$(date +%s%N)
    TARVELLO_MEASURE=$marker wine "$exe" </dev/null >/dev/null 2>&1 &
    # Cheap polls, so that the measuring takes little of the processor from the program measured.
    window= painted=
    deadline=$((start + 20000000000))
    while [ -z "$painted" ] && [ "$(date +%s%N)" -lt "$deadline" ]; do
        if [ -z "$window" ]; then
            window=$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null | head -n 1 || true)
        else
            pixel=$(import -window "$window" -crop 1x1+4+4 txt:- 2>/dev/null | tail -n 1 || true)
            case "$pixel" in *"#000000"* | "") ;; *) painted=$(date +%s%N) ;; esac
        fi
        [ -n "$painted" ] || sleep 0.01
    done
    pid=$(process_of Tarvello.exe "$marker")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    while [ -n "$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null)" ]; do sleep 0.1; done
    [ -n "$painted" ] || { echo "run $i: the window was not painted within 20 s" >&2; exit 1; }
    ms=$(((painted - start) / 1000000))
    times+=("$ms")
    echo "run $i: ${ms} ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "median of $runs runs: ${median} ms from start to the window painted"
