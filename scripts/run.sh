#!/usr/bin/env bash
# Installs what is missing, builds the viewer in Release and starts it, on the bundled sample model
# when no file is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -- moxtrel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "moxtrel: no display to open the window on (DISPLAY is not set); run it from a desktop session." >&2
  exit 1
fi
if [ $# -eq 0 ] && [ -f "$root/samples/sample.ogf" ]; then
  set -- "$root/samples/sample.ogf"
fi
exec "$root/build/app/moxtrel" "$@"
