#!/usr/bin/env bash
# Builds the statistics database reader's fuzz target with clang's libFuzzer
# and runs it for a short while from seed databases it writes itself.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/core" -I"$src/tests/stats" -I"$src/tests/shared" \
  "$src/tests/stats/fuzz/StatsDatabaseFuzz.cpp" \
  "$src"/core/stats/{DayStats,StatsDatabase,StatsNode}.cpp \
  "$src"/core/stats/{StatsFileWriter,StatsNoaa,StatsText,StatsXml}.cpp \
  "$src"/core/CoreLocale.cpp \
  "$src"/core/DataView.cpp \
  "$src"/core/astro/*.cpp \
  "$src"/shared/{CoreException,Data,Probes,TraceLog,Units}.cpp \
  -lnova -o "$work/stats-db-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
NB_STATS_FUZZ_SEEDS="$corpus" "$work/stats-db-fuzz"
head -c 6000 "$corpus/two-days" >"$corpus/truncated"
cd "$work"
./stats-db-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=60000 \
  -print_final_stats=1 "$corpus"
