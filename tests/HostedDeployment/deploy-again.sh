#!/usr/bin/env bash
# The hosted database has had the schema deployed once (hosted-database.sh start). Deploying it a
# second time must change nothing: the whole database, rows included, dumps the same before and
# after. A database without the hosted service's auth schema is refused at the first error.
set -euo pipefail
state="${1:?state folder}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$state/info.json" "$1"; }
admin=$(field adminUrl)
owner=$(field databaseUrl)
# pg_dump marks each dump with a random key of its own; everything else must match.
dump() { pg_dump --no-sync --dbname="$admin" | grep -v '^\\\(un\)\?restrict '; }

before=$(mktemp) after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
dump >"$before"
"$repo/scripts/deploy-schema.sh" "$owner" >/dev/null 2>&1 || { echo "the second deployment failed" >&2; exit 1; }
dump >"$after"
if ! diff -u "$before" "$after"; then
  echo "the second deployment changed the database" >&2
  exit 1
fi
echo "a second deployment left $(wc -l <"$after") lines of dump unchanged"

# A database that lacks the hosted service's auth schema: the deployment stops with an error.
PGOPTIONS='-c client_min_messages=warning' psql --no-psqlrc --quiet --dbname="$admin" -c 'DROP DATABASE IF EXISTS bare' -c 'CREATE DATABASE bare OWNER owner_login' >/dev/null
bare="${owner%/postgres}/bare"
if "$repo/scripts/deploy-schema.sh" "$bare" >/dev/null 2>&1; then
  echo "a database without the auth schema was deployed to" >&2
  exit 1
fi
echo "a database without the auth schema was refused"
echo "2 passed, 0 failed"
