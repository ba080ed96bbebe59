#!/bin/sh
# A PostgreSQL cluster of the tests' own: `postgres.sh start DIR` makes one in DIR (a build folder),
# listening on a free port of 127.0.0.1 only, with a superuser `tarvello` who signs in by password;
# `postgres.sh stop DIR` stops it and removes it; `halt` and `resume` stop it and start it again on the
# same port, as an operator would. The server never runs as root: as root the cluster belongs to
# `nobody`, in DIR when `nobody` may reach it there, else in a folder of its own in /tmp (a build folder
# under /root is closed to other users), which DIR/home names. DIR/connection holds the ODBC connection
# string's server part (`Server=127.0.0.1;Port=N;Uid=tarvello;Pwd=...`), DIR/port the port.
set -eu
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
bin=/usr/lib/postgresql/15/bin
options="-c listen_addresses=127.0.0.1 -c unix_socket_directories= -c fsync=off -c max_connections=40"

as_server() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env env PATH=/usr/bin:/bin "$@"
  else
    "$@"
  fi
}

# Where the server's files are: DIR/home names it.
home() {
  if [ -f "$dir/home" ]; then cat "$dir/home"; else echo "$dir"; fi
}

stop_server() {
  h=$(home)
  if [ -f "$h/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$h/data" -m "$1" -w stop >/dev/null 2>&1 || true
  fi
}

case $action in
start)
  stop_server immediate
  if [ "$(home)" != "$dir" ]; then rm -rf "$(home)"; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    echo "postgres.sh: unixODBC knows no driver \"PostgreSQL Unicode\" (Debian's odbc-postgresql)" >&2
    exit 1
  fi
  home=$dir
  if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$dir"
    if ! as_server test -w "$dir"; then
      home=$(mktemp -d /tmp/tarvello-postgres.XXXXXX)
      chown nobody:nogroup "$home"
      echo "$home" >"$dir/home"
    fi
  fi
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "$password" >"$dir/password"
  cp "$dir/password" "$home/pwfile"
  [ "$(id -u)" = 0 ] && chown nobody:nogroup "$home/pwfile"
  as_server "$bin/initdb" -D "$home/data" -U tarvello --pwfile="$home/pwfile" -A scram-sha-256 \
    -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$home/pwfile"
  # A free port: the kernel's choice for a socket bound to port 0, given back at once.
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if as_server "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 30 -o "-p $port $options" \
      start >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      printf 'Server=127.0.0.1;Port=%s;Uid=tarvello;Pwd=%s' "$port" "$password" >"$dir/connection"
      PGPASSWORD=$password "$bin/createdb" -h 127.0.0.1 -p "$port" -U tarvello plant
      exit 0
    fi
  done
  cat "$home/server.log" >&2
  exit 1
  ;;
halt)
  # The clients' connections end, as when an operator stops the server.
  stop_server fast
  ;;
resume)
  as_server "$bin/pg_ctl" -D "$(home)/data" -l "$(home)/server.log" -w -t 30 \
    -o "-p $(cat "$dir/port") $options" start >/dev/null
  ;;
stop)
  stop_server fast
  if [ "$(home)" != "$dir" ]; then rm -rf "$(home)"; fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: postgres.sh start|stop|halt|resume DIR" >&2
  exit 2
  ;;
esac
