#!/usr/bin/env bash
# The Debian package made by CPack from the build: its file list and modes,
# its dependencies and maintainer scripts (dpkg-deb -c / -I), and lintian's
# verdict when lintian is there. Exits 77 (skipped) without cpack and the
# dpkg tools.
#
# Usage: check-package.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/nimbulo-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip rather than xz: the same package, made faster.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(find "$work" -maxdepth 1 -name 'nimbulo_*.deb')
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no nimbulo_*.deb made"; }

# Files: "mode path" per line, the leading "." dropped.
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $1, $6 }' >"$work/files"
expect() { # mode path
  grep -qxF -- "$1 $2" "$work/files" || fail "the package lacks $2 with mode $1: $(grep -F " $2" "$work/files" || true)"
}
expect -rwxr-xr-x /usr/bin/nimbulo
expect -rw-r--r-- /usr/lib/nimbulo/libnbcore.so
expect -rw-r--r-- /usr/lib/nimbulo/Plugins/WlkReader.so
expect -rw-r--r-- /usr/lib/nimbulo/Plugins/ConsoleReader.so
expect -rw-r--r-- /usr/lib/nimbulo/Plugins/PushReceiver.so
expect -rw-r--r-- /usr/share/nimbulo/LexiconEn.txt
expect -rw-r--r-- /usr/share/nimbulo/Stylesheets/tab-full-graph.xml
expect -rw-r--r-- /usr/share/nimbulo/service.cfg
expect -rw-r--r-- /usr/share/man/man1/nimbulo.1.gz
expect -rw-r--r-- /usr/share/applications/nimbulo.desktop
expect -rw-r--r-- /usr/share/doc/nimbulo/copyright
expect -rw-r--r-- /usr/share/doc/nimbulo/changelog.gz
unit=$(grep -Eo ' /(usr/)?lib/systemd/system/nimbulo\.service$' "$work/files" | tr -d ' ') || fail "no systemd unit"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$unit" | grep -qx 'ExecStart=/usr/bin/nimbulo --headless --home /var/lib/nimbulo' ||
  fail "the unit does not start /usr/bin/nimbulo"
# What the user keeps is never in the package, so an upgrade cannot replace
# it: nothing in /etc (no conffiles) and nothing in the service's home.
if grep -Eq ' /(etc|var)/' "$work/files"; then fail "files in /etc or /var: $(grep -E ' /(etc|var)/' "$work/files")"; fi
# Every file belongs to root.
if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep -q .; then fail "files not owned by root"; fi

# Control: the name, the libraries found by dpkg-shlibdeps, the account tool
# and the fonts, the maintainer scripts.
dpkg-deb -I "$deb" >"$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nimbulo ] || fail "package name $(field Package)"
depends=$(field Depends)
for needed in 'libc6 (' 'libstdc++6 (' 'libcairo2 (' 'libpango-1.0-0 (' 'libcurl4 (' 'libxslt1.1 (' \
  'libnova-0.16-0 (' 'libfreeimage3 (' 'libpugixml1v5 (' 'libmosquitto1 (' 'libmicrohttpd12 (' adduser \
  fonts-liberation; do
  [[ ", $depends," == *", $needed"* ]] || fail "Depends lacks $needed: $depends"
done
for script in postinst prerm postrm; do
  grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " "$work/info" ||
    fail "no executable $script in the control archive"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst >"$work/postinst"
grep -q 'adduser .*--system' "$work/postinst" || fail "postinst makes no system user"
grep -q '/var/lib/nimbulo' "$work/postinst" || fail "postinst makes no service home"

# Lintian's errors and warnings (overrides shipped with the package apply).
if command -v lintian >/dev/null; then
  lintian --allow-root "$deb" >"$work/lintian" 2>&1 || true
  if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian"; fi
fi
echo "package $(basename "$deb"): files, dependencies, scripts and lintian: all good"
