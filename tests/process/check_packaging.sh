#!/usr/bin/env bash
# Checks one of the desktop files in packaging/ with the tool that the desktop uses or validates
# it with. Usage: check_packaging.sh CHECK SOURCE_DIR [MOXTREL]
#   desktop     the menu entry, with desktop-file-validate
#   metainfo    the AppStream file, with appstreamcli validate --no-net
#   mime        the MIME type: well-formed XML, and a MIME database built from it gives a real
#               model the type by its content (its header chunk id with or without bit 31) and
#               leaves a non-model named *.ogf alone
#   man         the manual page, with groff's and man's warnings on
#   completion  the bash completion, through bash-completion's own helpers; with MOXTREL, also
#               that every option of moxtrel --help is completed
# Exits 0 when the check passes, 1 when it fails, 77 (skipped) when its tool is not installed.
set -uo pipefail
check=$1
src=$(cd "$2" && pwd) || exit 1
moxtrel=${3:-}
pkg=$src/packaging

skip() {
  echo "skipped: $1 is not installed"
  exit 77
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool"
  done
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs a validator that reports problems on standard error but may still exit 0 for warnings.
quiet_or_fail() {
  "$@" >"$tmp/out" 2>&1 || { cat "$tmp/out"; fail "$*"; }
  if [ -s "$tmp/out" ]; then
    cat "$tmp/out"
    fail "$* warned"
  fi
}

case $check in
  desktop)
    need desktop-file-validate
    quiet_or_fail desktop-file-validate "$pkg/moxtrel.desktop"
    ;;

  metainfo)
    need appstreamcli
    metainfo=("$pkg"/*.metainfo.xml)
    if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
      fail "not one metainfo file"
    fi
    appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
    [ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "file not named after <id> $id"
    grep -q '<launchable type="desktop-id">moxtrel.desktop</launchable>' "${metainfo[0]}" ||
      fail "the metainfo does not launch moxtrel.desktop"
    ;;

  mime)
    need xmllint update-mime-database gio
    xmllint --noout "$pkg/moxtrel-ogf.xml" || fail "xmllint"
    mkdir -p "$tmp/share/mime/packages" "$tmp/files"
    cp "$pkg/moxtrel-ogf.xml" "$tmp/share/mime/packages/"
    quiet_or_fail env XDG_DATA_HOME="$tmp/share" update-mime-database "$tmp/share/mime"
    cp "$src/samples/sample.ogf" "$tmp/files/model.ogf"
    cp "$src/samples/sample.ogf" "$tmp/files/model-without-extension"
    # The same model with its header chunk id's bit 31 set, as many of the game's models have it.
    { printf '\001\000\000\200'; tail -c +5 "$src/samples/sample.ogf"; } >"$tmp/files/flagged.ogf"
    cp "$tmp/files/flagged.ogf" "$tmp/files/flagged-without-extension"
    echo "not a model" >"$tmp/files/text.ogf"
    printf '\001\000\000\000\004\000\000\000' >"$tmp/files/other-header.ogf"
    status=0
    while read -r file want; do
      got=$(XDG_DATA_HOME="$tmp/share" XDG_DATA_DIRS=/usr/share \
        gio info -a standard::content-type "$tmp/files/$file" |
        sed -n 's/^ *standard::content-type: //p')
      if [ "$want" = "model" ]; then
        [ "$got" = "model/x-stalker-ogf" ] || { echo "$file: $got, want the model type"; status=1; }
      else
        [ "$got" != "model/x-stalker-ogf" ] || { echo "$file: claimed as a model"; status=1; }
      fi
    done <<'CASES'
model.ogf model
model-without-extension model
flagged.ogf model
flagged-without-extension model
text.ogf other
other-header.ogf other
CASES
    [ $status -eq 0 ] || fail "MIME detection"
    ;;

  man)
    need groff man
    quiet_or_fail groff -man -z -ww "$pkg/moxtrel.1"
    # man prints the page on standard output and troff's warnings on standard error.
    # shellcheck disable=SC2016
    quiet_or_fail bash -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null' man \
      "$pkg/moxtrel.1"
    ;;

  completion)
    completion_lib=/usr/share/bash-completion/bash_completion
    [ -f "$completion_lib" ] || skip bash-completion
    mkdir -p "$tmp/dir/sub folder"
    touch "$tmp/dir/a.ogf" "$tmp/dir/b.txt" "$tmp/dir/c.png"
    # Each case: the line typed, then what completing its last word must give, sorted.
    # shellcheck disable=SC2016
    (cd "$tmp/dir" && bash -c '
      source "$1" && source "$2" && declare -F _moxtrel >/dev/null || exit 1
      complete_line() {
        COMP_LINE=$1 COMP_POINT=${#1}
        read -r -a COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
        _moxtrel moxtrel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "
      }
      status=0
      while IFS="|" read -r line want; do
        got=$(complete_line "$line" 2>/dev/null)
        [ "$got" = "$want" ] || { echo "\"$line\": got [$got], want [$want]"; status=1; }
      done <<CASES
moxtrel |a.ogf sub folder
moxtrel --render a.ogf -o |c.png sub folder
moxtrel --textures |sub folder
moxtrel --info . --jobs |$(seq 1 "$(nproc)" | sort | paste -sd " ")
moxtrel --jobs=1|$(seq 1 "$(nproc)" | grep -x "1[0-9]*" | sort | paste -sd " ")
moxtrel --te|--textures=
moxtrel --fi|--fit
moxtrel --f|--fit --frame=
moxtrel --mo|--motion= --motions=
moxtrel --motions |sub folder
moxtrel --no|--no-axes
moxtrel --size 6|601x601
moxtrel --help |
CASES
      exit $status
    ' check "$completion_lib" "$pkg/moxtrel.bash-completion") || fail "completion"
    if [ -n "$moxtrel" ]; then
      offered=$(grep -o -- '--[a-z][a-z]*' "$pkg/moxtrel.bash-completion" | sort -u)
      for option in $("$moxtrel" --help | grep -o -- '--[a-z][a-z]*' | sort -u); do
        grep -qx -- "$option" <<<"$offered" || fail "$option of --help is not completed"
      done
    fi
    ;;

  *)
    fail "unknown check $check"
    ;;
esac
echo "ok: $check"
