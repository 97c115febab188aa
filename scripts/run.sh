#!/usr/bin/env bash
# Installs what is needed, builds everything, starts the local backend over a PostgreSQL cluster
# kept in the user's data folder, and runs the application against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVAR_BUILD_TESTS=OFF -DOLVAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x scripts/local-backend.sh ] && [ -x "$build/LocalBackend/olvar-local-backend" ]; then
  scripts/local-backend.sh start "$build"
fi
if [ -x "$build/OlvarPlannerMac/OlvarPlannerMac" ]; then
  exec "$build/OlvarPlannerMac/OlvarPlannerMac" "$@"
fi
echo "Built everything in $build. The desktop application itself is not part of this build yet."
