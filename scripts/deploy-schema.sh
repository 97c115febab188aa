#!/usr/bin/env bash
# Applies the planner's schema, row-level policies, procedures and grants to a hosted PostgreSQL:
#   scripts/deploy-schema.sh <database-url>
# The URL is a libpq connection string (postgresql://user@host:port/db?sslmode=verify-full, or
# "host=… dbname=…"); a password is best kept out of it, in PGPASSWORD or ~/.pgpass. The database
# must already have what the hosted service brings: the roles anon, authenticated and service_role,
# and its auth schema (auth.users, auth.sessions, auth.uid()). The files are the same ones the local
# backend applies at every start (LocalBackend/sql), in the same order, each as one transaction;
# they are written to be run again, so a second deployment changes nothing. Files that stand in for
# the hosted service's own parts (the local sign-in service's tables) say so on their first line
# and are left out.
set -euo pipefail

die() { echo "deploy-schema: $*" >&2; exit 1; }

[ $# -eq 1 ] && [ -n "$1" ] || die "usage: deploy-schema.sh <database-url>"
database_url="$1"
sql_dir="$(cd "$(dirname "$0")/../LocalBackend/sql" && pwd)"
command -v psql >/dev/null || die "psql is missing (Debian: postgresql-client)"

local_only_marker='-- Local backend only:'
files=()
for file in "$sql_dir"/*.sql; do
  if head -n 1 "$file" | grep -qF -- "$local_only_marker"; then
    continue
  fi
  files+=("$file")
done
[ ${#files[@]} -gt 0 ] || die "no schema files in $sql_dir"

# One session for the whole deployment: the advisory lock is the one every local backend server
# takes while it applies the same files, so two deployments (or a deployment and a server) never
# interleave. The URL reaches psql as its database argument only, never as SQL text. A database
# owner that is not a superuser cannot pass on the rights to the functions of an extension it
# installed (they belong to the superuser); PostgreSQL warns about each, and that says nothing.
{
  echo '\set ON_ERROR_STOP on'
  echo '\o /dev/null'
  echo 'SET client_min_messages = warning;'
  echo 'SELECT pg_advisory_lock(7345012);'
  for file in "${files[@]}"; do
    echo "\\echo deploying $(basename "$file")"
    echo 'BEGIN;'
    # \i takes the rest of its line as the file name; these names are our own.
    echo "\\i '$file'"
    echo 'COMMIT;'
  done
  echo 'SELECT pg_advisory_unlock(7345012);'
} | psql --no-psqlrc --quiet --tuples-only --set=ON_ERROR_STOP=1 --dbname="$database_url" \
  2> >(grep -v 'no privileges were granted for' >&2) \
  || die "stopped at the first error above; nothing of the failing file was kept"
echo "deploy-schema: applied ${#files[@]} files"
