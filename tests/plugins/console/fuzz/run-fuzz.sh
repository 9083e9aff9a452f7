#!/usr/bin/env bash
# Builds the console reader's fuzz target with clang's libFuzzer and runs it
# for a short while from a corpus of valid pages, packets, a download and an
# archive file.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR SYNTH_TOOL [SECONDS]
set -euo pipefail
src=$1 work=$2 synth=$3 seconds=${4:-30}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/plugins/wlkreader" -I"$src/plugins/consolereader" \
  "$src/tests/plugins/console/fuzz/ConsoleFuzz.cpp" \
  "$src"/plugins/consolereader/{ArchiveMapping,ConsoleLink,ConsoleProtocol,ConsoleTransport}.cpp \
  "$src"/shared/{FileReplace,WdatFolder,WdatWriter}.cpp \
  -o "$work/console-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus" "$work/seed"
# Seeds: a valid page of records, a LOOP packet, a download (ACK, header,
# one page) and a monthly archive file; CRC-16/XMODEM is binascii.crc_hqx.
python3 - "$corpus" <<'PY'
import binascii, struct, sys
out = sys.argv[1]
def crc(block):
    return block + struct.pack('>H', binascii.crc_hqx(block, 0))
def record(minute):
    date = 10 + 32 * 5 + 512 * 24
    r = struct.pack('<HHhhhHHHHHh', date, 1200 + minute, 650, 660, 640, 1, 0, 29921, 500, 117, 700)
    r += bytes([45, 80, 6, 12, 4, 5, 30, 2]) + struct.pack('<H', 600) + bytes([35, 193])
    r += bytes([255] * 8) + bytes([0]) + bytes([255] * 9)
    assert len(r) == 52
    return r
page = crc(bytes([0]) + b''.join(record(5 * k) for k in range(5)) + bytes(4))
loop = bytearray(99)
loop[0:3] = b'LOO'; loop[95:97] = b'\n\r'
loop = crc(bytes(loop[:97]))
header = crc(struct.pack('<HH', 1, 2))
timeblock = crc(bytes([42, 17, 5, 28, 1, 124]))
open(out + '/blocks', 'wb').write(bytes([0]) + page + loop + header + timeblock)
open(out + '/download', 'wb').write(bytes([1, 6, 6]) + header + page)
PY
"$synth" --start 2014-03 --months 1 --interval 30 --seed 3 --out "$work/seed" >/dev/null
{ printf '\x02'; cat "$work/seed/2014-03.wlk"; } >"$corpus/archive"
{ printf '\x02'; head -c 5000 "$work/seed/2014-03.wlk"; } >"$corpus/truncated"
cd "$work"
./console-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
  -print_final_stats=1 "$corpus"
