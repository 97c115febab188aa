#!/usr/bin/env bash
# Starts and stops the local backend: a PostgreSQL 15 cluster of its own plus the server program.
#   local-backend.sh start [--throwaway] <build-dir> [<state-dir>]
#                                           no state dir: a persistent one in the user's data folder, on
#                                           port 54321 (OLVAR_LOCAL_BACKEND_PORT) with its media host on
#                                           54322 (OLVAR_LOCAL_MEDIA_PORT); with a state dir, free ports;
#                                           --throwaway (a state dir only): a cluster whose data may be
#                                           lost in a crash, for tests, with fsync, full-page writes and
#                                           synchronous commit off
#   local-backend.sh stop [<state-dir>]
#   local-backend.sh status [<state-dir>]              what runs, where, and how to reach it
#   local-backend.sh mail [<state-dir>]                the link of the newest mail the server "sent"
# The cluster listens only on a Unix socket of its own; the server on 127.0.0.1.
# <state-dir>/info.json then names the URL, the publishable key, the mail folder and the database.
set -euo pipefail
# Everything made here (folders, logs, pid files, the data) is the user's alone.
umask 077

pgbin=/usr/lib/postgresql/15/bin
default_state="${XDG_DATA_HOME:-$HOME/.local/share}/olvar-planner/local-backend"
pg_port=5432 # only names the socket file inside our own socket folder, so it never collides
# As root, PostgreSQL runs as the "postgres" user, which cannot enter root's home folder. Its cluster
# then lives in a folder the postgres user owns, one per state folder; nobody's home is opened up.
# (OLVAR_LOCAL_BACKEND_CLUSTERS names another place for them.)
root_clusters="${OLVAR_LOCAL_BACKEND_CLUSTERS:-/var/lib/olvar-planner/local-backend}"

die() { echo "local-backend: $*" >&2; exit 1; }
say() { echo "local-backend: $*"; }

# As root, PostgreSQL runs as the "postgres" user, which refuses to run as root.
as_db_user() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

db_user() {
  if [ "$(id -u)" = 0 ]; then echo postgres; else id -un; fi
}

# Where the cluster of a state folder lives (the folder must exist).
cluster_dir() {
  local state="$1"
  if [ "$(id -u)" = 0 ]; then
    echo "$root_clusters/$(printf '%s' "$state" | sha256sum | cut -c1-16)"
  else
    echo "$state"
  fi
}

server_running() {
  local pid_file="$1/server.pid"
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q olvar-local-backend
}

# What identifies a server program: its bytes, schema included (the SQL is built into it).
program_identity() {
  sha256sum "$1" | cut -d' ' -f1
}

cluster_running() {
  local pgdata="$1/pgdata"
  [ -f "$pgdata/PG_VERSION" ] && as_db_user "$pgbin/pg_ctl" -D "$pgdata" status >/dev/null 2>&1
}

stop_cluster() {
  local pgdata="$1/pgdata"
  if [ -f "$pgdata/PG_VERSION" ]; then
    as_db_user "$pgbin/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

# Whether a commit survives a crash of the machine. A user's data keeps PostgreSQL's durable
# defaults, written out so that a reader of the file sees them; only a throwaway cluster trades
# them for speed. Earlier versions made every cluster fast: such a cluster is switched over here,
# live when it runs (the three settings take a reload), and what it wrote without fsync is then
# forced to disk, as PostgreSQL asks when fsync comes back on.
settle_durability() {
  local cluster="$1" throwaway="$2"
  local pgdata="$cluster/pgdata"
  local conf="$pgdata/postgresql.conf" value=on
  [ "$throwaway" = 1 ] && value=off
  local wanted
  wanted=$(printf 'fsync = %s\nsynchronous_commit = %s\nfull_page_writes = %s' "$value" "$value" "$value")
  as_db_user test -f "$conf" || return 0
  local current
  current=$(as_db_user grep -E '^[[:space:]]*(fsync|synchronous_commit|full_page_writes)[[:space:]]*=' "$conf" || true)
  [ "$current" = "$wanted" ] && return 0
  as_db_user sed -i -E '/^[[:space:]]*(fsync|synchronous_commit|full_page_writes)[[:space:]]*=/d' "$conf"
  printf '%s\n' "$wanted" | as_db_user tee -a "$conf" >/dev/null
  if cluster_running "$cluster"; then
    as_db_user "$pgbin/pg_ctl" -D "$pgdata" reload >/dev/null
  fi
  if [ "$throwaway" != 1 ] && [ -n "$current" ]; then
    say "the database now writes every change to disk before answering (it did not before)"
    as_db_user "$pgbin/initdb" --sync-only -D "$pgdata" >/dev/null
  fi
}

# Starts the cluster unless it runs; returns 0 when this call started it.
start_cluster() {
  local state="$1" cluster="$2" throwaway="$3"
  local pgdata="$cluster/pgdata" sockets="$cluster/socket"
  if [ "$cluster" != "$state" ]; then
    # The postgres user must pass through the folders above its cluster, though it may not list
    # them: made under this script's umask they would be root's alone.
    install -d -m 0711 "$(dirname "$root_clusters")" "$root_clusters"
    if [ ! -f "$state/cluster" ]; then
      # A cluster left behind by a state folder that was removed and made again is not ours to reuse.
      if [ -d "$cluster" ]; then
        stop_cluster "$cluster"
        rm -rf "$cluster"
      fi
      mkdir -p "$cluster"
      # Earlier versions kept root's cluster inside the state folder: move it, data and all.
      if [ -f "$state/pgdata/PG_VERSION" ]; then
        stop_cluster "$state"
        mv "$state/pgdata" "$cluster/pgdata"
        sed -i "s#^unix_socket_directories = .*#unix_socket_directories = '$sockets'#" "$pgdata/postgresql.conf"
        chown -R postgres:postgres "$cluster/pgdata"
        rm -rf "$state/socket"
      fi
    fi
    # The cluster this state folder names may have been removed since: made again, empty.
    mkdir -p "$cluster"
    chown postgres:postgres "$cluster"
    chmod 700 "$cluster"
    echo "$cluster" >"$state/cluster"
  fi
  as_db_user mkdir -p "$pgdata" "$sockets"
  as_db_user chmod 700 "$pgdata" "$sockets"
  if [ ! -f "$pgdata/PG_VERSION" ]; then
    local initdb_sync=()
    [ "$throwaway" = 1 ] && initdb_sync=(--no-sync)
    as_db_user "$pgbin/initdb" -D "$pgdata" -U "$(db_user)" -E UTF8 --no-locale "${initdb_sync[@]}" \
      --auth-local=trust --auth-host=reject >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; die "initdb failed"; }
    as_db_user tee -a "$pgdata/postgresql.conf" >/dev/null <<CONF
listen_addresses = ''
unix_socket_directories = '$sockets'
unix_socket_permissions = 0700
port = $pg_port
max_connections = 200
CONF
  fi
  settle_durability "$cluster" "$throwaway"
  if cluster_running "$cluster"; then
    return 1
  fi
  as_db_user "$pgbin/pg_ctl" -D "$pgdata" -l "$pgdata/server.log" -w -t 30 start >/dev/null \
    || { as_db_user cat "$pgdata/server.log" >&2; die "PostgreSQL did not start"; }
  return 0
}

# What a user needs to know after every start: what runs, how to reach it, stop it, and find mail.
describe() {
  local state="$1"
  local info="$state/info.json"
  [ -s "$info" ] || return 0
  local url key mail
  url=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$info" | head -n1)
  key=$(sed -n 's/.*"publishableKey": *"\([^"]*\)".*/\1/p' "$info" | head -n1)
  mail=$(sed -n 's/.*"mailDir": *"\([^"]*\)".*/\1/p' "$info" | head -n1)
  local media authority
  media=$(sed -n 's/.*"mediaUrl": *"\([^"]*\)".*/\1/p' "$info" | head -n1)
  authority=$(sed -n 's/.*"mediaCaFile": *"\([^"]*\)".*/\1/p' "$info" | head -n1)
  cat <<TEXT
local-backend: running at $url
  publishable key: $key
  media host: $media (certificate authority: $authority)
  A server (pid $(cat "$state/server.pid")) and its PostgreSQL database keep running in the
  background until you stop them:  scripts/local-backend.sh stop${2:+ $state}
  Data lives in $state (database: $(cat "$state/cluster" 2>/dev/null || echo "$state")/pgdata).
  Sign-up needs the e-mail address confirmed. Nothing is sent: each mail is a file in
  $mail; show the newest link with:  scripts/local-backend.sh mail${2:+ $state}
  How to call it: docs/backend-wire.md; examples in the README.
TEXT
}

start() {
  local throwaway=0
  if [ "${1:-}" = --throwaway ]; then
    throwaway=1
    shift
  fi
  local build="${1:-}" state="${2:-$default_state}"
  [ -n "$build" ] || die "usage: local-backend.sh start [--throwaway] <build-dir> [<state-dir>]"
  # The user's own data is never put at risk for speed.
  [ "$throwaway" = 0 ] || [ -n "${2:-}" ] || die "--throwaway needs a state folder of its own"
  local program="$build/LocalBackend/olvar-local-backend"
  [ -x "$program" ] || die "no server program at $program"
  program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
  # The persistent backend keeps one address so the application finds it again; a throwaway one
  # takes any free port.
  local port=0 media_port=0
  if [ -z "${2:-}" ]; then
    port="${OLVAR_LOCAL_BACKEND_PORT:-54321}"
    # Stored rows name their media by address, so the persistent media host keeps its port too.
    media_port="${OLVAR_LOCAL_MEDIA_PORT:-54322}"
  elif [ -n "${OLVAR_LOCAL_BACKEND_PORT:-}${OLVAR_LOCAL_MEDIA_PORT:-}" ]; then
    say "the ports set in OLVAR_LOCAL_BACKEND_PORT and OLVAR_LOCAL_MEDIA_PORT are the persistent backend's;" \
      "one in a state folder of its own takes free ports (its info.json names them)"
  fi

  mkdir -p "$state"
  # Earlier versions left the folders open and the files readable by everyone: close them.
  [ -n "${2:-}" ] || chmod 700 "$(dirname "$state")"
  chmod -R go-rwx "$state"
  state=$(cd "$state" && pwd)
  local identity
  identity=$(program_identity "$program")
  local cluster started_cluster=0
  cluster=$(cluster_dir "$state")
  if server_running "$state"; then
    if [ "$(cat "$state/server.program" 2>/dev/null)" = "$identity" ]; then
      settle_durability "$cluster" "$throwaway"
      describe "$state" "${2:-}"
      return 0
    fi
    # Another build (another clone, or a pull since): its schema and routes may differ.
    say "the running server is another build; restarting it with $program"
    stop_server "$state"
  fi
  if start_cluster "$state" "$cluster" "$throwaway"; then started_cluster=1; fi
  local database="postgresql:///postgres?host=$cluster/socket&port=$pg_port&user=$(db_user)"
  rm -f "$state/info.json" "$state/server.out"
  mkdir -p "$state/data"
  nohup "$program" --database "$database" --port "$port" --media-port "$media_port" --data-dir "$state/data" \
    --info-file "$state/info.json" >"$state/server.out" 2>"$state/server.log" </dev/null &
  local pid=$!
  echo "$pid" >"$state/server.pid"
  echo "$identity" >"$state/server.program"
  local waited=0 failure=""
  until [ -s "$state/info.json" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      if grep -q "for media" "$state/server.log"; then
        failure="port $media_port is taken by another program; set OLVAR_LOCAL_MEDIA_PORT to a free port"
      elif grep -q "cannot listen on" "$state/server.log"; then
        failure="port $port is taken by another program; set OLVAR_LOCAL_BACKEND_PORT to a free port"
      else
        cat "$state/server.log" >&2
        failure="the server did not start"
      fi
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge 600 ]; then
      kill "$pid" 2>/dev/null || true
      failure="the server did not answer in time"
      break
    fi
  done
  if [ -n "$failure" ]; then
    rm -f "$state/server.pid" "$state/server.program"
    # Leave nothing running that this start began.
    [ "$started_cluster" = 1 ] && stop_cluster "$cluster"
    die "$failure"
  fi
  describe "$state" "${2:-}"
}

stop_server() {
  local state="$1"
  if server_running "$state"; then
    local pid
    pid=$(cat "$state/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -d "/proc/$pid" ] || break
      sleep 0.1
    done
  fi
  rm -f "$state/server.pid" "$state/server.program"
}

stop() {
  local state="${1:-$default_state}"
  if [ ! -d "$state" ]; then
    say "nothing to stop: $state does not exist"
    return 0
  fi
  state=$(cd "$state" && pwd)
  local cluster
  cluster=$(cat "$state/cluster" 2>/dev/null || echo "$state")
  if server_running "$state"; then
    say "stopping the server (pid $(cat "$state/server.pid"))"
    stop_server "$state"
  else
    stop_server "$state"
    say "no server was running in $state"
  fi
  if cluster_running "$cluster"; then
    say "stopping its PostgreSQL database ($cluster/pgdata)"
    stop_cluster "$cluster"
  else
    say "no database was running in $cluster/pgdata"
  fi
  say "stopped"
}

status() {
  local state="${1:-$default_state}"
  [ -d "$state" ] || die "nothing set up in $state"
  state=$(cd "$state" && pwd)
  if server_running "$state"; then
    describe "$state" "${1:-}"
  else
    say "not running (data in $state); start it with scripts/run.sh or scripts/local-backend.sh start <build-dir>"
  fi
}

newest_mail() {
  local state="${1:-$default_state}"
  local folder="$state/data/mail"
  [ -d "$folder" ] || die "no mail folder at $folder"
  local newest
  newest=$(ls -1t "$folder"/*.json 2>/dev/null | head -n1 || true)
  [ -n "$newest" ] || die "no mail yet in $folder"
  local to link
  to=$(sed -n 's/.*"to":"\([^"]*\)".*/\1/p' "$newest")
  link=$(sed -n 's/.*"link":"\([^"]*\)".*/\1/p' "$newest" | sed 's#\\/#/#g')
  echo "To: $to"
  echo "$link"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  status) shift; status "$@" ;;
  mail) shift; newest_mail "$@" ;;
  *) die "usage: local-backend.sh start [--throwaway] <build-dir> [<state-dir>] | stop [<state-dir>] | status [<state-dir>] | mail [<state-dir>]" ;;
esac
