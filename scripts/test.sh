#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds everything in Release and runs the whole
# test suite through CTest (under Xvfb when there is no display), then runs the unit tests once
# more in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test

# run.sh configures the shared build folder without tests; turn them on there once.
cache=$root/build/CMakeCache.txt
if grep -qs '^MOXTREL_BUILD_TESTS:' "$cache" &&
  ! grep -Eqi '^MOXTREL_BUILD_TESTS:BOOL=(ON|1|TRUE|YES|Y)$' "$cache"; then
  cmake -S "$root" -B "$root/build" -DMOXTREL_BUILD_TESTS=ON
fi
"$root/scripts/build.sh" "$root/build" -DMOXTREL_BUILD_TESTS=ON

run_ctest() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest "$@"
  else
    ctest "$@"
  fi
}

(cd "$root/build" && run_ctest --output-on-failure --parallel 2)

"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMOXTREL_SANITIZE=ON -DMOXTREL_BUILD_APP=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel 2 -L unit)
