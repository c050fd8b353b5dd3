#!/usr/bin/env bash
# The single list of what Moxtrel needs on Debian 12. Installs only what is missing.
# Usage: install-deps.sh [--test]
#   (no option)  what building and running the viewer need
#   --test       that, and what the test suite needs besides: Clang and its sanitizer runtime,
#                GoogleTest/GoogleMock, Google Benchmark and hyperfine, Xvfb, and the
#                validators of the desktop files
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-l10n-tools libgl-dev libglx-dev
  libgl1-mesa-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libdevil-dev libpng-dev
  fonts-dejavu-core fonts-dejavu-extra
)

TEST_PACKAGES=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev hyperfine
  xvfb xauth
  desktop-file-utils appstream libxml2-utils groff-base man-db bash-completion
  shared-mime-info libglib2.0-bin
)

packages=("${RUN_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --test) packages+=("${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 64
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
