#!/bin/sh
# A PostgreSQL cluster of the tests' own: `postgres.sh start DIR` makes one in DIR (a build folder),
# listening on a free port of 127.0.0.1 only, with a superuser `tarvello` who signs in by password;
# `postgres.sh stop DIR` stops it and removes DIR; `halt` and `resume` stop and start it again, on the same
# port. The server never runs as root: as root the cluster
# belongs to `nobody`. DIR/connection then holds the ODBC connection string's server part
# (`Server=127.0.0.1;Port=N;Uid=tarvello;Pwd=...`), DIR/port the port.
set -eu
action=$1
dir=$2
bin=/usr/lib/postgresql/15/bin

as_server() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env env PATH=/usr/bin:/bin "$@"
  else
    "$@"
  fi
}

case $action in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    echo "postgres.sh: unixODBC knows no driver \"PostgreSQL Unicode\" (Debian's odbc-postgresql)" >&2
    exit 1
  fi
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  printf '%s\n' "$password" >"$dir/password"
  [ "$(id -u)" = 0 ] && chown -R nobody:nogroup "$dir"
  as_server "$bin/initdb" -D "$dir/data" -U tarvello --pwfile="$dir/password" -A scram-sha-256 \
    -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # A free port: the kernel's choice for a socket bound to port 0, given back at once.
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c fsync=off -c max_connections=40" \
      start >/dev/null 2>&1; then
      echo "$port" >"$dir/port"
      printf 'Server=127.0.0.1;Port=%s;Uid=tarvello;Pwd=%s' "$port" "$password" >"$dir/connection"
      PGPASSWORD=$password "$bin/createdb" -h 127.0.0.1 -p "$port" -U tarvello plant
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
halt)
  # The server stopped as an operator stops it, its cluster kept: the clients' connections end.
  as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
resume)
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-p $(cat "$dir/port") -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c fsync=off -c max_connections=40" \
    start >/dev/null
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: postgres.sh start|stop|halt|resume DIR" >&2
  exit 2
  ;;
esac
