#!/usr/bin/env bash
# Builds the template filler's fuzz target with clang's libFuzzer and runs it
# for a short while from the shipped templates and a few hand-made tokens.
# The records come from the tests' text-source plugin, built here with the
# same compiler so that it shares the fuzzer's sanitizer runtime.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
# The filler reaches the whole core (contexts of every kind, graphs
# included), so every core source but the library's exports is built in.
mapfile -t core_sources < <(find "$src/core" -name '*.cpp' ! -name CoreExports.cpp | sort)
# shellcheck disable=SC2046
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/core" $(pkg-config --cflags cairo pangocairo libcurl pugixml zlib) \
  "$src/tests/templates/fuzz/TemplateFuzz.cpp" "${core_sources[@]}" \
  "$src"/shared/{AppFolder,CoreException,Data,IniDocument,IniFile,Interfaces,PluginBase,Probes,TraceLog,Units}.cpp \
  $(pkg-config --libs cairo pangocairo libcurl pugixml zlib) -lfreeimage -lnova -ldl \
  -o "$work/template-fuzz"
"$cxx" -std=c++20 -O1 -g -shared -fPIC -fsanitize=address,undefined -I"$src/shared" \
  "$src/tests/core/plugins/TestPlugin.cpp" \
  "$src"/shared/{CoreException,Data,Interfaces,Probes,Units}.cpp -o "$work/TestPlugin.so"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
cp "$src"/data/Templates/*.txt "$src"/data/Templates/*.html "$corpus/"
printf '%s' '$Current[wind_direction,F1] $Stats[Day,Max,wind_gust,2.1]' >"$corpus/stats"
printf '%s' '$CurrentDate[%A %d %B %Y %T] $Max[VAR_relative_pressure,%3.1' >"$corpus/dates"
printf '%s' '$Longitude $Latitude "$Station"&$Unit[Speed]$Ver$sion]' >"$corpus/settings"
cd "$work"
NB_TEST_PLUGIN="$work/TestPlugin.so" ./template-fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=20000 -print_final_stats=1 "$corpus"
