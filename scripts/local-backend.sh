#!/usr/bin/env bash
# Starts and stops the local backend: a PostgreSQL 15 cluster of its own plus the server program.
#   local-backend.sh start <build-dir> [<state-dir>]   (no state dir: a persistent one in the user's data folder)
#   local-backend.sh stop [<state-dir>]
# The cluster listens only on a Unix socket inside the state folder; the server on 127.0.0.1.
# <state-dir>/info.json then names the URL, the publishable key, the mail folder and the database.
set -euo pipefail

pgbin=/usr/lib/postgresql/15/bin
default_state="${XDG_DATA_HOME:-$HOME/.local/share}/olvar-planner/local-backend"
pg_port=5432 # only names the socket file inside our own socket folder, so it never collides

die() { echo "local-backend: $*" >&2; exit 1; }

# As root, PostgreSQL runs as the "postgres" user, which refuses to run as root.
as_db_user() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

db_user() {
  if [ "$(id -u)" = 0 ]; then echo postgres; else id -un; fi
}

server_running() {
  local pid_file="$1/server.pid"
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q olvar-local-backend
}

start_cluster() {
  local state="$1"
  local pgdata="$state/pgdata" sockets="$state/socket"
  mkdir -p "$state"
  chmod 700 "$state"
  mkdir -p "$pgdata" "$sockets"
  if [ "$(id -u)" = 0 ]; then
    # The postgres user must reach its folders; nobody else may.
    chown postgres:postgres "$pgdata" "$sockets"
    local dir="$state"
    while [ "$dir" != / ]; do
      if ! runuser -u postgres -- test -x "$dir"; then chmod o+x "$dir"; fi
      dir=$(dirname "$dir")
    done
  fi
  chmod 700 "$pgdata" "$sockets"
  if [ ! -f "$pgdata/PG_VERSION" ]; then
    as_db_user "$pgbin/initdb" -D "$pgdata" -U "$(db_user)" -E UTF8 --no-locale \
      --auth-local=trust --auth-host=reject >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; die "initdb failed"; }
    cat >>"$pgdata/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$sockets'
unix_socket_permissions = 0700
port = $pg_port
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  fi
  if ! as_db_user "$pgbin/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
    as_db_user "$pgbin/pg_ctl" -D "$pgdata" -l "$pgdata/server.log" -w -t 30 start >/dev/null \
      || { cat "$pgdata/server.log" >&2; die "PostgreSQL did not start"; }
  fi
}

start() {
  local build="${1:-}" state="${2:-$default_state}"
  [ -n "$build" ] || die "usage: local-backend.sh start <build-dir> [<state-dir>]"
  local program="$build/LocalBackend/olvar-local-backend"
  [ -x "$program" ] || die "no server program at $program"
  # The persistent backend keeps one address so the application finds it again; a throwaway one
  # takes any free port.
  local port=0
  if [ -z "${2:-}" ]; then port="${OLVAR_LOCAL_BACKEND_PORT:-54321}"; fi

  start_cluster "$state"
  state=$(cd "$state" && pwd)
  if server_running "$state"; then
    echo "local-backend: already running ($(cat "$state/server.pid"))"
    return 0
  fi
  local database="postgresql:///postgres?host=$state/socket&port=$pg_port&user=$(db_user)"
  rm -f "$state/info.json" "$state/server.out"
  mkdir -p "$state/data"
  nohup "$program" --database "$database" --port "$port" --data-dir "$state/data" \
    --info-file "$state/info.json" >"$state/server.out" 2>"$state/server.log" </dev/null &
  local pid=$!
  echo "$pid" >"$state/server.pid"
  local waited=0
  until [ -s "$state/info.json" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$state/server.log" >&2
      die "the server did not start"
    fi
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || die "the server did not answer in time"
  done
  echo "local-backend: $(head -n1 "$state/server.out")"
}

stop() {
  local state="${1:-$default_state}"
  [ -d "$state" ] || return 0
  if server_running "$state"; then
    local pid
    pid=$(cat "$state/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -d "/proc/$pid" ] || break
      sleep 0.1
    done
  fi
  rm -f "$state/server.pid"
  if [ -f "$state/pgdata/PG_VERSION" ]; then
    as_db_user "$pgbin/pg_ctl" -D "$state/pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) die "usage: local-backend.sh start <build-dir> [<state-dir>] | stop [<state-dir>]" ;;
esac
