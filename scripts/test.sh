#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and in the optimised build type that
# scripts/run.sh gives users (where the real program also signs in ten times in a row). Both
# builds share the compiler cache; each suite runs its tests in parallel. The backend tests start
# their own throwaway PostgreSQL.
#
#   scripts/test.sh            both builds
#   scripts/test.sh debug      the sanitizer build only
#   scripts/test.sh release    the optimised build only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
which="${1:-all}"
. scripts/build-options.sh

builds=()
if [ "$which" = all ] || [ "$which" = debug ]; then
  cmake -S . -B build/test "${olvar_common_options[@]}" -DCMAKE_BUILD_TYPE=Debug -DOLVAR_SANITIZE=ON >/dev/null
  builds+=(build/test)
fi
if [ "$which" = all ] || [ "$which" = release ]; then
  cmake -S . -B "$olvar_release_build" "${olvar_release_options[@]}" >/dev/null
  builds+=("$olvar_release_build")
fi
[ ${#builds[@]} -gt 0 ] || { echo "test: say debug, release or nothing" >&2; exit 2; }

for build in "${builds[@]}"; do
  cmake --build "$build" -j "$jobs"
done
scripts/check-coroutine-temporaries.sh "${builds[0]}"

failed=0
for build in "${builds[@]}"; do
  echo "== tests of $build"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || failed=1
done
exit $failed
