#!/usr/bin/env bash
# The installed tree as a user gets it: "cmake --install" of the build into
# a staging folder (DESTDIR), its layout and modes, then the installed
# program run headless from there on a synthetic station home, serving a
# graph on 127.0.0.1, and the default home of a user without --home.
#
# Usage: check-install.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/nimbulo-install-XXXXXX")
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }
usr=$stage/usr

# Layout and modes: programs 0755, shared objects and data 0644.
mode() { stat -c %a "$1"; }
expect_file() { # path mode
  [ -f "$usr/$1" ] || fail "missing $1"
  [ "$(mode "$usr/$1")" = "$2" ] || fail "$1 has mode $(mode "$usr/$1"), not $2"
}
expect_file bin/nimbulo 755
expect_file lib/nimbulo/libnbcore.so 644
expect_file lib/nimbulo/Plugins/WlkReader.so 644
expect_file lib/nimbulo/Plugins/ConsoleReader.so 644
expect_file lib/nimbulo/Plugins/PushReceiver.so 644
expect_file share/nimbulo/LexiconEn.txt 644
expect_file share/nimbulo/Stylesheets/day-graph.xml 644
expect_file share/nimbulo/Templates/index.html 644
expect_file share/nimbulo/Statistics/day.xsl 644
expect_file share/nimbulo/service.cfg 644
expect_file share/man/man1/nimbulo.1.gz 644
expect_file share/applications/nimbulo.desktop 644
expect_file share/metainfo/io.github.nimbulo.Nimbulo.metainfo.xml 644
expect_file share/icons/hicolor/scalable/apps/nimbulo.svg 644
for size in 16 22 24 32 48 64 128 256; do
  expect_file share/icons/hicolor/${size}x${size}/apps/nimbulo.png 644
done
expect_file share/doc/nimbulo/copyright 644
find "$stage" -name nimbulo.service -path '*/systemd/system/*' | grep -q . ||
  fail "the systemd unit is not installed"
# The program is the only thing in bin/: tools and tests stay in the build.
[ "$(ls "$usr/bin")" = nimbulo ] || fail "bin/ holds more than the program: $(ls "$usr/bin")"
# Nothing the installed program loads points back into the build tree.
for f in "$usr/bin/nimbulo" "$usr/lib/nimbulo/libnbcore.so" "$usr"/lib/nimbulo/Plugins/*.so; do
  if readelf -d "$f" | grep -Eq 'R(UN)?PATH'; then
    fail "$f carries a run path: $(readelf -d "$f" | grep -E 'R(UN)?PATH')"
  fi
done

# A station home with two months of synthetic archives up to now and the
# HTTP server on a free port of 127.0.0.1.
home=$work/home
start=$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m)
"$bin/nimbulo-synth" --start "$start" --until now --interval 5 --seed 3 --out "$home/station" \
  >"$work/synth.log" 2>&1 || { cat "$work/synth.log"; fail "nimbulo-synth"; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$home/config.cfg" <<CFG
[PLUGIN_1]
Plugin=WlkReader.so
Source00=$home/station/*.*
[HTTP]
AtStartup=1
Port=$port
Address=127.0.0.1
CFG
# An edited stylesheet the program must keep.
mkdir -p "$home/Stylesheets"
sed 's/<!--/<!-- edited by the user -->&/' "$usr/share/nimbulo/Stylesheets/week-graph.xml" \
  >"$home/Stylesheets/week-graph.xml"
cp "$home/Stylesheets/week-graph.xml" "$work/edited.xml"

# In a sanitizer build the leak check stays with the program's own tests:
# here, on a loaded machine, its stop-the-world pass at exit has failed
# once ("LeakSanitizer has encountered a fatal error"), which is no fault
# of the installation.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u NIMBULO_HOME \
  "$usr/bin/nimbulo" --home "$home" --headless >"$work/program.log" 2>&1 &
program_pid=$!

# The graph of the last 24 hours, once the server answers.
now=$(date +%s)
url="http://127.0.0.1:$port/graphs?stylesheet=day-graph.xml&format=png&starttime=$((now - 86400))&stoptime=$now"
python3 - "$url" "$work/graph.png" "$program_pid" <<'PY' || { cat "$work/program.log"; fail "no graph from the installed program"; }
import os, sys, time, urllib.request
url, target, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
deadline = time.monotonic() + 120
while True:
    try:
        with urllib.request.urlopen(url, timeout=60) as answer:
            body = answer.read()
            kind = answer.headers.get("Content-Type", "")
        break
    except OSError as error:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            sys.exit("the program ended")
        if time.monotonic() > deadline:
            sys.exit(f"no answer: {error}")
        time.sleep(0.2)
if not body.startswith(b"\x89PNG\r\n\x1a\n") or kind != "image/png":
    sys.exit(f"not a PNG picture: {kind} {body[:16]!r}")
width, height = int.from_bytes(body[16:20], "big"), int.from_bytes(body[20:24], "big")
if width < 100 or height < 100:
    sys.exit(f"picture of {width} x {height}")
open(target, "wb").write(body)
PY

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" = 0 ] || { cat "$work/program.log"; fail "the program exited with $status on SIGTERM"; }

# It ran on the installed libraries and data, seeded the home with the
# stylesheets and templates, and kept the user's edited one.
grep -q "libraries in $usr/lib/nimbulo/, data files in $usr/share/nimbulo/" "$home/Logs/Nimbulo.log" ||
  fail "the installed program did not use the installed files: $(grep 'Application folder' "$home/Logs/Nimbulo.log")"
cmp -s "$home/Stylesheets/day-graph.xml" "$usr/share/nimbulo/Stylesheets/day-graph.xml" ||
  fail "the home has no copy of the shipped day-graph.xml"
[ -f "$home/Templates/index.html" ] || fail "the home has no copy of the templates"
cmp -s "$home/Stylesheets/week-graph.xml" "$work/edited.xml" || fail "the edited stylesheet was replaced"
[ -f "$home/Database.bin" ] || fail "no statistics database in the home"

# Without --home or NIMBULO_HOME, a user's home is ~/.local/share/nimbulo
# (the check makes it and exits 1: it has no settings yet).
user=$work/user
mkdir -p "$user"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u NIMBULO_HOME -u XDG_DATA_HOME \
  HOME="$user" "$usr/bin/nimbulo" --check >"$work/check.log" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/check.log"; fail "--check on a new home exited with $status"; }
grep -q "application folder $user/.local/share/nimbulo/" "$work/check.log" ||
  { cat "$work/check.log"; fail "the default home is not ~/.local/share/nimbulo"; }
echo "installed tree: layout, run from the staging folder, graph served, default home: all good"
