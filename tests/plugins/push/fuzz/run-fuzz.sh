#!/usr/bin/env bash
# Builds the push receiver's fuzz target with clang's libFuzzer and runs it
# for a short while from a corpus of real requests of each protocol.
# Usage: run-fuzz.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-30}
mkdir -p "$work"
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src/shared" -I"$src/plugins/pushreceiver" \
  "$src/tests/plugins/push/fuzz/PushFuzz.cpp" \
  "$src"/plugins/pushreceiver/{PushFields,Aggregator,GatewayProtocol}.cpp \
  "$src"/shared/{FileReplace,WdatFolder,WdatWriter}.cpp \
  -o "$work/push-fuzz"

corpus="$work/corpus"
rm -rf "$corpus" && mkdir -p "$corpus"
# Seeds: the first byte 0 is a form body, 1 a request target, 4 a gateway frame.
printf '\x00PASSKEY=ABC&stationtype=GW1000A_V1.6.3&dateutc=2020-09-07+12:39:41&tempinf=78.1&humidityin=61&baromrelin=29.991&tempf=86.7&humidity=35&winddir=33&windspeedmph=5.37&windgustmph=9.17&solarradiation=563.93&uv=5&rainratein=0.000&totalrainin=0.551&temp1f=60&soilmoisture1=30&tf_ch1=55&leafwetness_ch1=9' >"$corpus/ecowitt"
printf '\x01/uploadPASSKEY=K&tempf=50.0&humidity=80&winddir=90&windspeedmph=4&windgustdir=270&yearlyrainin=1.23' >"$corpus/ambient"
printf '\x01/weatherstation/updateweatherstation.php?ID=K&PASSWORD=p%%26w&tempf=41.5&baromin=30.01&UV=3&dateutc=2016-5-10%%202:34:15&intemp=20&relbaro=1013&light=12000' >"$corpus/wu"
# A gateway's live data answer: FF FF 27, size 00 0D, indoor and outdoor
# temperature, humidity, rain total, checksum.
printf '\x04\xff\xff\x27\x00\x0f\x01\x00\xd2\x02\xff\x9c\x07\x41\x14\x00\x00\x04\xd2\x00' >"$corpus/gateway"
cd "$work"
./push-fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=40000 \
  -print_final_stats=1 "$corpus"
