#!/usr/bin/env bash
# The files an installation adds around the program, checked by the tools
# that read them: the desktop entry, the AppStream metadata, the systemd
# unit (with the program the unit would start) and the manual page, which
# must also name every option of "nimbulo --help". A validator that is not
# installed is skipped (exit 77 when none ran).
#
# Usage: check-packaging-files.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source=$1
build=$(realpath "$2")
packaging=$source/packaging
work=$(mktemp -d "${TMPDIR:-/tmp}/nimbulo-packaging-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ran=0
have() {
  if command -v "$1" >/dev/null; then ran=$((ran + 1)); return 0; fi
  echo "skipped: $1 is not installed"
  return 1
}

if have desktop-file-validate; then
  desktop-file-validate "$packaging/nimbulo.desktop" >"$work/desktop" 2>&1 || true
  if grep -Eq 'error|warning' "$work/desktop"; then cat "$work/desktop"; fail "desktop entry"; fi
fi

if have appstreamcli; then
  appstreamcli validate --no-net "$packaging/io.github.nimbulo.Nimbulo.metainfo.xml" >"$work/appstream" 2>&1 ||
    { cat "$work/appstream"; fail "AppStream metadata"; }
fi

if have systemd-analyze; then
  # The unit as installed, starting the build's program in its place.
  sed "s|^ExecStart=[^ ]*|ExecStart=$build/bin/nimbulo|" "$build/packaging/nimbulo.service" \
    >"$work/nimbulo.service"
  systemd-analyze --man=no verify "$work/nimbulo.service" >"$work/verify" 2>&1 ||
    { cat "$work/verify"; fail "systemd-analyze verify"; }
  if [ -s "$work/verify" ]; then cat "$work/verify"; fail "systemd-analyze verify has remarks"; fi
fi

if have man; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$packaging/nimbulo.1" \
    >"$work/man" 2>"$work/man-warnings" || { cat "$work/man-warnings"; fail "man"; }
  if [ -s "$work/man-warnings" ]; then cat "$work/man-warnings"; fail "the manual page has warnings"; fi
  # Every option of --help is described.
  "$build/bin/nimbulo" --help | grep -oE '^  (-[a-z]|--[a-z-]+)' | tr -d ' ' >"$work/options"
  [ -s "$work/options" ] || fail "no options read from nimbulo --help"
  while read -r option; do
    grep -qE "^ *${option}( |,|$)" "$work/man" || fail "the manual page does not describe $option"
  done <"$work/options"
fi

[ "$ran" -gt 0 ] || exit 77
echo "desktop entry, AppStream metadata, unit and manual page: all good ($ran checks)"
