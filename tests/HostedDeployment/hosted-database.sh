#!/usr/bin/env bash
# A PostgreSQL cluster that stands in for a hosted deployment's database: a fresh cluster of its
# own (not the local backend's), on a TCP port of its own on 127.0.0.1, with the hosted service's
# roles and auth schema, and then the planner's schema deployed once by scripts/deploy-schema.sh.
#   hosted-database.sh start <state-dir>   writes <state-dir>/info.json: "databaseUrl" logs in as the
#                                          database owner (as deployments do), "adminUrl" as superuser
#   hosted-database.sh stop <state-dir>
set -euo pipefail

pgbin=/usr/lib/postgresql/15/bin
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

die() { echo "hosted-database: $*" >&2; exit 1; }
# As root, PostgreSQL runs as the "postgres" user, which refuses to run as root.
as_db_user() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
db_user() {
  if [ "$(id -u)" = 0 ]; then echo postgres; else id -un; fi
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start() {
  local state="$1"
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  # The postgres user must reach the cluster's folder, which a build folder under root's home is not.
  local cluster
  cluster=$(mktemp -d /tmp/olvar-hosted-db.XXXXXX)
  echo "$cluster" >"$state/cluster"
  [ "$(id -u)" = 0 ] && chown postgres:postgres "$cluster"
  as_db_user "$pgbin/initdb" -D "$cluster/pgdata" -U "$(db_user)" -E UTF8 --no-locale \
    --auth-local=trust --auth-host=trust >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; die "initdb failed"; }
  local port
  port=$(free_port)
  as_db_user tee -a "$cluster/pgdata/postgresql.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = ''
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  as_db_user "$pgbin/pg_ctl" -D "$cluster/pgdata" -l "$cluster/pgdata/server.log" -w -t 30 start >/dev/null \
    || { as_db_user cat "$cluster/pgdata/server.log" >&2; die "PostgreSQL did not start"; }
  local admin="postgresql://$(db_user)@127.0.0.1:$port/postgres"
  local owner="postgresql://owner_login@127.0.0.1:$port/postgres"
  psql --no-psqlrc --quiet --set=ON_ERROR_STOP=1 --dbname="$admin" --file="$here/hosted-roles.sql" >/dev/null
  psql --no-psqlrc --quiet --set=ON_ERROR_STOP=1 --dbname="$admin" --file="$here/hosted-service.sql" >/dev/null
  "$repo/scripts/deploy-schema.sh" "$owner"
  printf '{"databaseUrl": "%s", "adminUrl": "%s"}\n' "$owner" "$admin" >"$state/info.json"
}

stop() {
  local state="$1"
  [ -f "$state/cluster" ] || return 0
  local cluster
  cluster=$(cat "$state/cluster")
  if [ -f "$cluster/pgdata/PG_VERSION" ]; then
    as_db_user "$pgbin/pg_ctl" -D "$cluster/pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
  case "$cluster" in /tmp/olvar-hosted-db.*) rm -rf "$cluster" ;; esac
  rm -f "$state/cluster" "$state/info.json"
}

case "${1:-}" in
  start) start "${2:?state folder}" ;;
  stop) stop "${2:?state folder}" ;;
  *) die "usage: hosted-database.sh start|stop <state-dir>" ;;
esac
