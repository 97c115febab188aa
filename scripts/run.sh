#!/usr/bin/env bash
# Installs what is needed, builds the application and the local backend, starts the local backend over a PostgreSQL cluster
# kept in the user's data folder, and runs the application against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/build-options.sh
build=$olvar_release_build
cmake -S . -B "$build" "${olvar_release_options[@]}" >/dev/null
# Only the programs: the tests in the same folder are built by scripts/test.sh.
cmake --build "$build" -j "$(nproc)" --target "${olvar_release_programs[@]}"

if [ -x scripts/local-backend.sh ] && [ -x "$build/LocalBackend/olvar-local-backend" ]; then
  scripts/local-backend.sh start "$build"
fi
app="$build/OlvarApp/olvar-planner"
if [ -x "$app" ]; then
  # Links of the olvarplanner scheme open this build, and GNOME's search finds cards and ideas.
  data="${XDG_DATA_HOME:-$HOME/.local/share}"
  mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/gnome-shell/search-providers"
  cp OlvarApp/resources/OlvarMark.svg "$data/icons/hicolor/scalable/apps/olvar-planner.svg"
  sed -e "s|@OLVAR_PLANNER_PROGRAM@|$(realpath "$app")|" -e "s|@OLVAR_PLANNER_ICON@|olvar-planner|" \
    OlvarApp/desktop/olvar-planner.desktop.in >"$data/applications/olvar-planner.desktop"
  cp OlvarApp/desktop/olvar-planner-search-provider.ini "$data/gnome-shell/search-providers/"
  widgets="$build/OlvarWidgets/olvar-planner-widgets"
  if [ -x "$widgets" ]; then
    sed -e "s|@OLVAR_WIDGETS_PROGRAM@|$(realpath "$widgets")|" \
      OlvarWidgets/desktop/olvar-planner-widgets.desktop.in >"$data/applications/olvar-planner-widgets.desktop"
  fi
  if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$data/applications" || true; fi
  if command -v xdg-mime >/dev/null; then xdg-mime default olvar-planner.desktop x-scheme-handler/olvarplanner || true; fi
  # The web engine behind the sign-in's human check will not start as root with its sandbox on
  # (containers often run everything as root); it then runs without it, and says so.
  if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX+set}" ]; then
    echo "run: as root, the web engine of the sign-in's human check runs without its sandbox;" \
      "run as your own user to keep it." >&2
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
  # The backend keeps running after the application closes; `scripts/local-backend.sh stop` ends it.
  exec "$app" "$@"
fi
echo "Built everything in $build, but the application was not among the targets."
