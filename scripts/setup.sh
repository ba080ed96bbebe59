#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, as root. Installs nothing when all is there.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev git googletest
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine xvfb xauth x11-utils xdotool imagemagick
  unixodbc unixodbc-dev odbcinst libsqliteodbc libsqlite3-dev sqlite3 locales tzdata valgrind
  libreoffice-calc-nogui python3 postgresql odbc-postgresql strace)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the tests switch between: code page 1251, decimal comma, "." as time separator, and plain English.
wanted=(ru_RU.UTF-8 en_US.UTF-8 de_DE.UTF-8 fi_FI.UTF-8)
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf8/utf-8/')
generate=0
for l in "${wanted[@]}"; do
  if ! grep -qx "$(echo "$l" | tr 'A-Z' 'a-z')" <<<"$have"; then
    sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" >>/etc/locale.gen
    generate=1
  fi
done
if ((generate)); then
  locale-gen >/dev/null
fi

# The database output's tests reach their PostgreSQL through unixODBC's driver "PostgreSQL Unicode",
# which Debian's odbc-postgresql registers as it registers the SQLite drivers.
if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
  odbcinst -i -d -f /usr/share/psqlodbc/odbcinst.ini.template >/dev/null
fi
