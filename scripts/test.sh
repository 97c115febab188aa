#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test.
#
#   scripts/test.sh            every suite in the sanitizer build, and the optimised program users
#                              run signing in ten times in a row
#   scripts/test.sh debug      the sanitizer build and its suites only
#   scripts/test.sh release    the optimised build and every suite in it
#
# The sanitizer build (Debug, AddressSanitizer and UndefinedBehaviorSanitizer) is where the whole
# suite runs: it finds the heap and undefined-behaviour faults that the optimised build hides. The
# optimised build is what scripts/run.sh gives users; by default only the programs, the sign-in
# suite and every benchmark (so that none stops compiling unseen) are built there, since compiling
# every suite twice would not fit a two-core machine's time.
# Both builds share the compiler cache; the backend tests start their own throwaway PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Most suites spend their time waiting on a server, a display or a timer, so twice as many as
# there are cores keep a small machine busy.
test_jobs=$((2 * jobs))
which="${1:-all}"
case "$which" in all | debug | release) ;; *) echo "test: say debug, release or nothing" >&2; exit 2 ;; esac
. scripts/build-options.sh

started=$SECONDS
step() { echo "== $1 ($(((SECONDS - started) / 60)) min in)"; }

if [ "$which" != release ]; then
  step "building build/test (sanitizers)"
  cmake -S . -B build/test "${olvar_common_options[@]}" -DCMAKE_BUILD_TYPE=Debug -DOLVAR_SANITIZE=ON >/dev/null
  cmake --build build/test -j "$jobs"
  # With every test, the check is done beside the suites (below).
  [ "$which" = all ] || scripts/check-coroutine-temporaries.sh build/test
fi

release_build=""
if [ "$which" != debug ]; then
  step "building $olvar_release_build (optimised)"
  cmake -S . -B "$olvar_release_build" "${olvar_release_options[@]}" >/dev/null
  if [ "$which" = release ]; then
    cmake --build "$olvar_release_build" -j "$jobs"
    scripts/check-coroutine-temporaries.sh "$olvar_release_build"
  else
    # The coroutine check and this build run beside the sanitizer build's suites, which leave the
    # cores idle while they wait on a server, a display or a timer; at the lowest priority they
    # take only that idle time, so the suites run as they would alone.
    release_log=$(mktemp)
    nice -n 19 bash -c 'scripts/check-coroutine-temporaries.sh build/test &&
      cmake --build "$0" -j "$1" --target "${@:2}" tst_realbinarysignin benches' \
      "$olvar_release_build" "$jobs" "${olvar_release_programs[@]}" >"$release_log" 2>&1 &
    release_build=$!
  fi
fi

failed=0
if [ "$which" != release ]; then
  step "tests of build/test"
  ctest --test-dir build/test --output-on-failure -j "$test_jobs" || failed=1
fi
if [ -n "$release_build" ]; then
  step "finishing the coroutine check and $olvar_release_build"
  release_failed=0
  wait "$release_build" || release_failed=1
  cat "$release_log"
  rm -f "$release_log"
  [ $release_failed -eq 0 ] || { echo "test: the coroutine check or $olvar_release_build failed" >&2; exit 1; }
fi
case "$which" in
  all)
    # The fixture that starts the local backend comes along with the suite.
    step "the optimised program signs in ten times"
    ctest --test-dir "$olvar_release_build" --output-on-failure -R '^tst_realbinarysignin$' || failed=1
    ;;
  release)
    step "tests of $olvar_release_build"
    ctest --test-dir "$olvar_release_build" --output-on-failure -j "$test_jobs" || failed=1
    ;;
esac
step "done"
exit $failed
