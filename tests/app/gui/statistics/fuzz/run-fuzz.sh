#!/usr/bin/env bash
# Builds the statistics browser's period tree reader's fuzz target with
# clang's libFuzzer and runs it for a short while from seed files it writes
# itself.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/app/gui/statistics" \
  "$src/tests/app/gui/statistics/fuzz/PeriodTreeFuzz.cpp" \
  "$src/app/gui/statistics/PeriodTree.cpp" -o "$work/period-tree-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
NB_TREE_FUZZ_SEEDS="$corpus" "$work/period-tree-fuzz"
head -c 30000 "$corpus/two-years" >"$corpus/truncated"
cd "$work"
./period-tree-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=80000 \
  -print_final_stats=1 "$corpus"
