#!/usr/bin/env bash
# The single list of what Moxtrel needs on Debian 12. Installs only what is missing.
# Usage: install-deps.sh [--test]
#   (no option)  what building and running the viewer need
#   --test       that, and what the test suite needs besides: Clang and its sanitizer runtime,
#                GoogleTest/GoogleMock, Google Benchmark and hyperfine, libspng (a PNG
#                encoder the benchmarks compare with ours), Xvfb, the
#                validators of the desktop files, and the glTF exports' outside readers:
#                assimp's tools, the f3d viewer and the Khronos glTF validator (an npm
#                package, installed into $MOXTREL_TEST_TOOLS, /opt/moxtrel-test-tools by
#                default, with the machine's node and npm; Debian's are installed when there
#                are none)
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-l10n-tools libgl-dev libglx-dev
  libgl1-mesa-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libdevil-dev libpng-dev libtinygltf-dev libdeflate-dev nlohmann-json3-dev
  fonts-dejavu-core fonts-dejavu-extra
)

TEST_PACKAGES=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev hyperfine libspng-dev
  xvfb xauth
  desktop-file-utils appstream libxml2-utils groff-base man-db bash-completion
  shared-mime-info libglib2.0-bin
  assimp-utils f3d
)

# The npm package of the Khronos glTF validator, at the version the tests were written against.
GLTF_VALIDATOR=gltf-validator@2.0.0-dev.3.10
TEST_TOOLS=${MOXTREL_TEST_TOOLS:-/opt/moxtrel-test-tools}

packages=("${RUN_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --test) packages+=("${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 64
    ;;
esac

# node and npm may come from elsewhere than Debian (NodeSource's nodejs holds both): Debian's
# are asked for only when the commands are missing.
if [ "${1:-}" = "--test" ]; then
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

install_validator() {
  [ "${1:-}" = "--test" ] || return 0
  [ -f "$TEST_TOOLS/node_modules/gltf-validator/package.json" ] && return 0
  echo "Installing $GLTF_VALIDATOR into $TEST_TOOLS"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo mkdir -p "$TEST_TOOLS"
  $sudo npm install --prefix "$TEST_TOOLS" --no-audit --no-fund --silent "$GLTF_VALIDATOR"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_validator "${1:-}"
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_validator "${1:-}"
