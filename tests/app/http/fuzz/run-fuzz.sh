#!/usr/bin/env bash
# Builds the fuzz target of the HTTP server's request targets with clang's
# libFuzzer and runs it for a short while from a few requests.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/app/publish" "$src/tests/app/http/fuzz/HttpRequestFuzz.cpp" \
  "$src/app/publish/HttpRequest.cpp" -o "$work/http-request-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
printf '/graphs?format=png&stylesheet=day-graph.xml&starttime=1&stoptime=2' >"$corpus/graphs"
printf '/lastrecord?template=..%%2fx&amp;format=txt' >"$corpus/traversal"
printf '/statistics/2024/01/2024_01.xml?format=xml' >"$corpus/pages"
printf 'http://h:1/records?probes=1,2,3&starttime=0&stoptime=99999&format=xml' >"$corpus/records"
cd "$work"
./http-request-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$corpus"
