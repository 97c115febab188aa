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

# clang-query reads the build's commands with GCC's precompiled headers left out (clang cannot read
# them; every file includes what it needs without them). A unit that compiles several files at once
# is read as that one unit, as GCC reads it: the headers are parsed once for the group instead of
# once for each of its files, and the matches still name the file and line they come from.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" "$commands/units" "$PWD" <<'PY'
import json, os, re, sys
entries, units = [], []
source_dir = os.path.realpath(sys.argv[4]) + "/"
for entry in json.load(open(sys.argv[1])):
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
    entries.append(entry)
    unit = entry["file"]
    if re.search(r"/unity_[0-9]+_cxx\.cxx$", unit):
        members = re.findall(r'^#include "([^"]+)"', open(unit).read(), re.M)
    elif os.path.realpath(unit).startswith(source_dir) and not os.path.realpath(unit).startswith(
            os.path.realpath(os.path.dirname(sys.argv[1])) + "/"):
        members = [unit]
    else:
        members = []  # generated files (the moc output) hold no coroutine of ours
    # Only the units of this source tree that suspend somewhere.
    if unit not in units and any("co_await" in open(member).read() for member in members):
        units.append(unit)
json.dump(entries, open(sys.argv[2], "w"), indent=1)
open(sys.argv[3], "w").write("".join(unit + "\n" for unit in units))
PY
mapfile -t units <"$commands/units"
[ ${#units[@]} -eq 0 ] && exit 0

jobs="${OLVAR_CHECK_JOBS:-$(nproc)}"
report="$commands/report"
# The project's warnings are GCC's business; here only the syntax tree counts.
printf '%s\n' "${units[@]}" \
  | xargs -r -n 4 -P "$jobs" clang-query -p "$commands" --extra-arg=-Wno-everything --extra-arg=-ferror-limit=0 \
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
echo "check-coroutine-temporaries: ${#units[@]} units, no temporary shares a statement with co_await"
