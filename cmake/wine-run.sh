#!/bin/sh
# Runs a Windows test binary under Wine, in the build's own prefix.
# scripts/test.sh starts the prefix's wineserver and Xvfb before CTest runs.
#
# Without address-space randomisation: Debian's wine64 has no preloader, and the kernel places the
# loader's heap anywhere in the gigabyte above the non-PIE wine64 binary. About one start in a thousand
# the heap covers 0x7ffe0000, where Wine maps its shared user data; Wine then logs "failed to map the
# shared user data" and exits 1 before the program starts. Without randomisation the heap lies right
# above the binary. Wine's errors stay visible, so that a start that fails says why.
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/windows/wineprefix}"
export WINEPREFIX WINEDEBUG=-all,err+virtual,err+module WINEDLLOVERRIDES="mscoree,mshtml="
exec setarch "$(uname -m)" -R wine "$@"
