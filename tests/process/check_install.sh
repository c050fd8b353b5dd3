#!/usr/bin/env bash
# Installs the built viewer into temporary prefixes with cmake --install and checks that every
# file lands in its place and that the installed config.cfg names the installed sample textures.
# Usage: check_install.sh BUILD_DIR. Exits 0 when all is in place, 1 otherwise.
set -uo pipefail
build=$1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# The files of an install, relative to its prefix.
installed_files=(
  bin/moxtrel
  share/moxtrel/config.cfg
  share/moxtrel/samples/sample.ogf
  share/moxtrel/samples/textures/sample/crate.dds
  share/moxtrel/samples/textures/sample/ground.dds
  share/applications/moxtrel.desktop
  share/icons/hicolor/scalable/apps/moxtrel.svg
  share/icons/hicolor/128x128/apps/moxtrel.png
  share/mime/packages/moxtrel-ogf.xml
  share/thumbnailers/moxtrel.thumbnailer
  share/metainfo/io.github.moxtrel.Moxtrel.metainfo.xml
  share/man/man1/moxtrel.1
  share/bash-completion/completions/moxtrel
)

# check_prefix ROOT PREFIX: the files under ROOT (PREFIX, or DESTDIR + PREFIX) and a config.cfg
# that names PREFIX's textures.
check_prefix() {
  local root=$1 prefix=$2
  for file in "${installed_files[@]}"; do
    [ -f "$root/$file" ] || fail "$root/$file was not installed"
  done
  [ -x "$root/bin/moxtrel" ] || fail "$root/bin/moxtrel is not executable"
  local textures
  textures=$(sed -n 's/^textures=//p' "$root/share/moxtrel/config.cfg")
  [ "$textures" = "$prefix/share/moxtrel/samples/textures" ] ||
    fail "config.cfg names '$textures', not the textures under $prefix"
  grep -qx '\[path\]' "$root/share/moxtrel/config.cfg" || fail "config.cfg has no [path] section"
  # A new user sees each model framed: the installed default turns View > Fit on open on.
  sed -n '/^\[view\]/,/^\[/p' "$root/share/moxtrel/config.cfg" | grep -qx 'Fit_On_Open=1' ||
    fail "the installed config.cfg does not turn Fit on open on"
  # The starter file the build writes beside the executable has the same view settings.
  local script_dir starter
  script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  starter="$tmp/starter/config.cfg"
  rm -f "$starter"
  cmake -DCONFIG="$starter" -DTEXTURES=/t -P "$script_dir/../../scripts/make-config.cmake" ||
    fail "make-config.cmake did not run"
  [ "$(sed -n '/^\[view\]/,/^\[/p' "$starter")" = \
    "$(sed -n '/^\[view\]/,/^\[/p' "$root/share/moxtrel/config.cfg")" ] ||
    fail "the build's starter config.cfg and the installed one differ in [view]"
  for key in Lighting=1 Missing_Checker=1; do
    sed -n '/^\[view\]/,/^\[/p' "$starter" | grep -qx "$key" || fail "the starter lacks $key"
  done
  [ -f "${root%/}${textures#"$prefix"}/sample/crate.dds" ] ||
    fail "the folder config.cfg names holds no sample texture"
}

# A plain install: the prefix is the place the files are used from.
if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/log" 2>&1; then
  cat "$tmp/log"
  fail "cmake --install --prefix"
else
  check_prefix "$tmp/prefix" "$tmp/prefix"
  "$tmp/prefix/bin/moxtrel" --version >/dev/null || fail "the installed moxtrel does not run"
fi

# A staged install, as a package build does it: the files go under DESTDIR, config.cfg names the
# final place.
if ! DESTDIR="$tmp/stage" cmake --install "$build" --prefix /opt/moxtrel >"$tmp/log" 2>&1; then
  cat "$tmp/log"
  fail "DESTDIR=... cmake --install --prefix /opt/moxtrel"
else
  check_prefix "$tmp/stage/opt/moxtrel" /opt/moxtrel
fi

[ $status -eq 0 ] && echo "ok: install"
exit $status
