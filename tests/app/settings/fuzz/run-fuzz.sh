#!/usr/bin/env bash
# Builds the settings reader's fuzz target with clang's libFuzzer and runs it
# for a short while from real config.cfg files of each layout. The settings'
# one network read (the new-version check) is answered by the target itself.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR PASSWORD_KEY [SECONDS]
set -euo pipefail
src=$1 work=$2 key=$3 seconds=${4:-20}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DNB_PASSWORD_KEY="\"$key\"" \
  -I"$src/shared" -I"$src/app/settings" \
  "$src/tests/app/settings/fuzz/SettingsFuzz.cpp" \
  $(ls "$src"/app/settings/*.cpp | grep -v /VersionCheck.cpp) \
  "$src"/shared/{IniDocument,IniFile,FileReplace,Data,Probes,Units,CoreException,TraceLog}.cpp \
  -lcrypto -o "$work/settings-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
cp "$src"/tests/app/settings/fuzz/corpus/*.cfg "$corpus/"
cd "$work"
./settings-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 \
  -print_final_stats=1 "$corpus"
