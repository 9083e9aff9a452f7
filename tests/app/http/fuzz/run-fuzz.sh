#!/usr/bin/env bash
# Builds the HTTP request reader and parser's fuzz target with clang's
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
printf '\001GET /graphs?format=png&stylesheet=day-graph.xml&starttime=1&stoptime=2 HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\nGET /records?format=xml HTTP/1.1\r\n\r\n' >"$corpus/pipelined"
printf '\007GET /lastrecord?template=../x&amp;format=txt HTTP/1.1\r\n\r\n' >"$corpus/traversal"
printf '\003GET /statistics/2024/01/2024_01.xml?format=xml HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n' >"$corpus/pages"
printf '\077GET /stats?format=template&template=a.txt HTTP/1.1\r\nX: \r\r\n\n\r\n\r\n' >"$corpus/cleanup"
cd "$work"
./http-request-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$corpus"
