#!/usr/bin/env bash
# Builds the stylesheet reader's fuzz target with clang's libFuzzer and runs it
# for a short while from the shipped stylesheets, the tests' rich stylesheet
# and a few hand-made seeds. The scene objects are linked with the rasterizer
# they draw with (Cairo, Pango, FreeImage, libcurl); nothing is drawn.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
# shellcheck disable=SC2046
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/core" $(pkg-config --cflags cairo pangocairo libcurl pugixml zlib) \
  "$src/tests/graph/stylesheet/fuzz/StylesheetFuzz.cpp" \
  "$src"/core/graph/stylesheet/{ElementReaders,PartReaders,Stylesheet,TexturePath,ValueSyntax,XmlReader}.cpp \
  "$src"/core/graph/scene/*.cpp "$src"/core/graph/raster/*.cpp "$src/core/graph/TextEncoding.cpp" \
  "$src"/shared/{CoreException,TraceLog}.cpp \
  $(pkg-config --libs cairo pangocairo libcurl pugixml zlib) -lfreeimage -o "$work/stylesheet-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
cp "$src"/data/Stylesheets/*.xml "$src/tests/graph/stylesheet/fixtures/rich.xml" "$corpus/"
printf '%s' '<stylesheet><image width="8192" height="1"/><lineplot><y1axis/><y2axis/><y4axis/><data><a value="1e40"/><!--x--><b/></data></lineplot></stylesheet>' >"$corpus/axes"
printf '%s' '<stylesheet><image width="10" height="10"/><circulargauge><index><a texture="\x"/><b texture="http://h/x"/></index></circulargauge><textbox><text text="a"><line text="b"/></text></textbox></stylesheet>' >"$corpus/needles"
printf '<?xml version="1.0" encoding="ISO-8859-1"?><stylesheet><image width="5" height="5"/><frame><title text="\xb0"/></frame></stylesheet>' >"$corpus/latin1"
cd "$work"
./stylesheet-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 \
  -print_final_stats=1 "$corpus"
