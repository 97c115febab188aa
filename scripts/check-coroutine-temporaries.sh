#!/usr/bin/env bash
# Fails when a statement that suspends on `co_await` also builds a lambda or a brace-initialised
# aggregate as a temporary. GCC 12 destroys such temporaries twice once the coroutine resumes
# (a lambda's captured QPointer or std::function, for one, is released a second time), which
# corrupts the heap far from the cause. Name the lambda or the aggregate in a local first.
#
#   scripts/check-coroutine-temporaries.sh [build folder with compile_commands.json]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-coroutine-temporaries: no $build/compile_commands.json; configure that build first" >&2
  exit 2
fi
if ! command -v clang-query >/dev/null; then
  echo "check-coroutine-temporaries: clang-query is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# A temporary that needs destroying (a bound temporary) made by a lambda or by aggregate
# initialisation, in the same full-expression and the same function as a co_await.
matcher='match coawaitExpr(
  forFunction(functionDecl().bind("coroutine")),
  hasAncestor(exprWithCleanups(
    forFunction(functionDecl(equalsBoundNode("coroutine"))),
    hasDescendant(cxxBindTemporaryExpr(
      forFunction(functionDecl(equalsBoundNode("coroutine"))),
      has(expr(anyOf(lambdaExpr(), initListExpr())))).bind("temporary")))))'
matcher="$(tr '\n' ' ' <<<"$matcher")"

# clang-query reads the build's commands with two changes: a unit that compiles several files at
# once is listed as those files, each with the unit's command, and GCC's precompiled headers are
# left out (clang cannot read them; every file includes what it needs without them).
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, re, sys
entries = []
for entry in json.load(open(sys.argv[1])):
    command = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
    files = [entry["file"]]
    if re.search(r"/unity_[0-9]+_cxx\.cxx$", entry["file"]):
        files = re.findall(r'^#include "([^"]+)"', open(entry["file"]).read(), re.M)
    for name in files:
        entries.append(dict(entry, file=name, command=command.replace(entry["file"], name)))
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

# Only the translation units of this source tree that suspend somewhere.
mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$commands/compile_commands.json" \
  | grep -v "/$build/" | sort -u | xargs -r grep -l 'co_await' || true)
[ ${#units[@]} -eq 0 ] && exit 0

jobs="${OLVAR_CHECK_JOBS:-$(nproc)}"
report="$commands/report"
# The project's warnings are GCC's business; here only the syntax tree counts.
printf '%s\n' "${units[@]}" \
  | xargs -r -n 4 -P "$jobs" clang-query -p "$commands" --extra-arg=-Wno-everything \
      -c "set output diag" -c "$matcher" >"$report" 2>&1 || true
# A file that cannot be read at all (a generated file missing) would hide its statements: that is
# a failure. Clang 14 refuses a few things GCC takes (such as a lambda capturing a structured
# binding); it reads the rest of that file all the same, so those errors are only listed.
if grep -q 'fatal error' "$report"; then
  echo "check-coroutine-temporaries: some files could not be read (build $build first):" >&2
  grep 'fatal error' "$report" | head -n 20 >&2
  exit 2
fi
if grep -q ': error: ' "$report"; then
  echo "check-coroutine-temporaries: clang-query could not follow these lines (the rest was checked):" >&2
  grep ': error: ' "$report" | sort -u | head -n 20 >&2
fi
found=$(grep '"temporary" binds here' "$report" | sed 's/: note: "temporary" binds here//' | sort -u || true)
if [ -n "$found" ]; then
  echo "A temporary lambda or aggregate shares a statement with co_await (GCC 12 destroys it twice);" >&2
  echo "name it in a local before the statement:" >&2
  echo "$found" >&2
  exit 1
fi
echo "check-coroutine-temporaries: ${#units[@]} files, no temporary shares a statement with co_await"
