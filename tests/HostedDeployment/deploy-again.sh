#!/usr/bin/env bash
# Deploying the schema a second time changes nothing: in a database of its own on the hosted
# cluster (so that other suites' rows cannot come between the two dumps), with the hosted service's
# auth schema, the schema is deployed, the whole database dumped, deployed again and dumped again,
# and the two dumps must match, rows included. A database without the hosted service's auth schema
# is refused at the first error.
set -euo pipefail
state="${1:?state folder}"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$state/info.json" "$1"; }
admin=$(field adminUrl)
owner=$(field databaseUrl)
twice="twice_$$" bare="bare_$$"
at() { printf '%s/%s' "${1%/postgres}" "$2"; } # the same login on another database of the cluster
sql() { PGOPTIONS='-c client_min_messages=warning' psql --no-psqlrc --quiet --set=ON_ERROR_STOP=1 "$@" >/dev/null; }
before=$(mktemp) after=$(mktemp)
cleanup() {
  rm -f "$before" "$after"
  sql --dbname="$admin" -c "DROP DATABASE IF EXISTS $twice" -c "DROP DATABASE IF EXISTS $bare" || true
}
trap cleanup EXIT
# pg_dump marks each dump with a random key of its own; everything else must match.
dump() { pg_dump --no-sync --dbname="$(at "$admin" "$twice")" | grep -v '^\\\(un\)\?restrict '; }

sql --dbname="$admin" -c "CREATE DATABASE $twice OWNER owner_login" -c "CREATE DATABASE $bare OWNER owner_login"
sql --dbname="$(at "$admin" "$twice")" --file="$here/hosted-service.sql"
"$repo/scripts/deploy-schema.sh" "$(at "$owner" "$twice")" >/dev/null || { echo "the first deployment failed" >&2; exit 1; }
dump >"$before"
"$repo/scripts/deploy-schema.sh" "$(at "$owner" "$twice")" >/dev/null || { echo "the second deployment failed" >&2; exit 1; }
dump >"$after"
if ! diff -u "$before" "$after"; then
  echo "the second deployment changed the database" >&2
  exit 1
fi
echo "a second deployment left $(wc -l <"$after") lines of dump unchanged"

if "$repo/scripts/deploy-schema.sh" "$(at "$owner" "$bare")" >/dev/null 2>&1; then
  echo "a database without the auth schema was deployed to" >&2
  exit 1
fi
echo "a database without the auth schema was refused"
echo "2 passed, 0 failed"
