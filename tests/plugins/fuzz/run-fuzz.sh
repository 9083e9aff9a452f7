#!/usr/bin/env bash
# Builds the archive reader's fuzz target with clang's libFuzzer and runs it
# for a short while from a corpus of synthetic archives.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR SYNTH_TOOL [SECONDS]
set -euo pipefail
src=$1 work=$2 synth=$3 seconds=${4:-30}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/plugins/wlkreader" \
  "$src/tests/plugins/fuzz/WlkReaderFuzz.cpp" \
  "$src"/plugins/wlkreader/{RecordClock,WlkReader,WlkStrings}.cpp \
  "$src"/shared/{AppFolder,CoreException,Data,IniDocument,IniFile,Interfaces,PluginBase,Probes,Units}.cpp \
  -o "$work/wlk-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus" "$work/seed"
"$synth" --start 2014-03 --months 1 --interval 30 --seed 3 --out "$work/seed" >/dev/null
cp "$work/seed/2014-03.wlk" "$corpus/month"
head -c 5000 "$work/seed/2014-03.wlk" >"$corpus/truncated"
head -c 212 "$work/seed/2014-03.wlk" >"$corpus/header"
cd "$work"
./wlk-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=400000 \
  -print_final_stats=1 "$corpus"
