#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the viewer in Release and
# starts it, on the bundled sample model when no file is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# A build folder that test.sh configured keeps its tests: the option below counts only for the
# first configure, when GoogleTest may not be installed.
"$root/scripts/build.sh" "$root/build" -DMOXTREL_BUILD_TESTS=OFF -- moxtrel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "moxtrel: no display to open the window on (DISPLAY is not set); run it from a desktop session." >&2
  exit 1
fi
if [ $# -eq 0 ] && [ -f "$root/samples/sample.ogf" ]; then
  set -- "$root/samples/sample.ogf"
fi
exec "$root/build/app/moxtrel" "$@"
