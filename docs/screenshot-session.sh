# Sourced by the screenshot scripts, with root, name, exe and station set: checks what they need,
# starts an Xvfb display and a Wine prefix of their own in which Wine draws the window frame itself
# (Decorated=N, so that the caption shows without a window manager), and registers the stand-in
# station there, as Tarvello.exe reads through ADO. Defines wait_window, which sets window to the
# shown Tarvello window, and stops Xvfb and the prefix's Wine on exit.
[ -f "$exe" ] || { echo "$name: no $exe (build the windows preset first)" >&2; exit 1; }
[ -e "$station/master.sqlite" ] || { echo "$name: no station in $station" >&2; exit 1; }
dll=$root/build/windows/station/TarvelloStation.dll
[ -f "$dll" ] || { echo "$name: no $dll (build the windows preset first)" >&2; exit 1; }

export WINEPREFIX=$root/build/screenshot-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source "$root/scripts/xvfb.sh"
start_xvfb 120
app=
finish() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    wineserver -k 2>/dev/null || true # this prefix's own server
    kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
fi
wine regsvr32 /s "$dll" </dev/null >/dev/null 2>&1

wait_window() {
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Tarvello$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    echo "$name: the window did not appear $*" >&2
    exit 1
}
