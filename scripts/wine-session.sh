# Sourced: starts an Xvfb display (unless KEEP_DISPLAY=1 and one is set) and the Wine prefix's
# persistent wineserver, so that each Wine process starts fast and no Wine service holds CTest's pipes.
# Registers the stand-in station, TarvelloStation.dll, as ADODB.Connection in the build's prefix: so
# Tarvello.exe, the tests and scripts reach the station through ADO, as on a real station.
# Defines wine_session_end, which stops both.
: "${WINEPREFIX:=$root/build/windows/wineprefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
if [ -z "${DISPLAY:-}" ] || [ "${KEEP_DISPLAY:-0}" != 1 ]; then
  source "$root/scripts/xvfb.sh"
  start_xvfb 90
fi
mkdir -p "$WINEPREFIX"
setsid wineserver -p 600 </dev/null >/dev/null 2>&1 || true
setsid wine wineboot </dev/null >/dev/null 2>&1 || true
# A window that keeps Wine's desktop up between programs (cmake/WineDesktop.cpp), where the tests' build has it.
if [ -e "$root/build/windows/wine_desktop.exe" ]; then
  setsid wine "$root/build/windows/wine_desktop.exe" </dev/null >/dev/null 2>&1 &
fi
station_dll="$root/build/windows/station/TarvelloStation.dll"
if [ -e "$station_dll" ]; then
  wine regsvr32 /s "$station_dll" </dev/null >/dev/null 2>&1 || { echo "wine-session: cannot register $station_dll" >&2; return 1; }
fi

wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
