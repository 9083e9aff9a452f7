// Feeds arbitrary bytes to the receiver's parsers: the first byte chooses a
// gateway's answer frame, a request target (split at "?" or at the first key
// glued to the path) or a form body; the reading goes into an archive
// interval.
// Every input must end in pairs, a refusal or a record, never in a crash, a
// hang or an allocation beyond the input's size; whatever the values, the
// record's fields stay within their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Aggregator.h"
#include "GatewayProtocol.h"
#include "PushFields.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string form(text);
    if (data[0] & 4) {
        const std::vector<uint8_t> frame(data + 1, data + size);
        const int length = push::GatewayFrameLength(frame.data(), frame.size(), 0x27);
        Check(length <= static_cast<int>(frame.size()));
        std::string error;
        const auto items = push::ParseGatewayAnswer(frame, 0x27, &error);
        std::optional<uint8_t> unknown;
        const push::Reading reading = push::ParseLiveData(items ? *items : frame, &unknown);
        Check(reading.readings <= static_cast<int>(frame.size()));
        return 0;
    }
    if (data[0] & 1) {
        std::string path, query;
        push::SplitTarget(text, &path, &query);
        Check(path.size() + query.size() <= text.size());
        form = query;
    }
    std::vector<push::Pair> pairs;
    std::string error;
    if (!push::ParseForm(form, &pairs, &error)) {
        Check(!error.empty());
        return 0;
    }
    Check(pairs.size() <= push::kMaxPairs);
    const push::Reading reading = push::Interpret(pairs);
    Check(reading.unknown.size() <= pairs.size());
    push::CAggregator aggregator({1 + data[0] % 7, (data[0] & 2) != 0, 3},
                                 [](const std::string&) {});
    std::optional<wdat::DownloadedRecord> closed;
    const int64_t second = reading.consoleTime.value_or(1700000000);
    Check(aggregator.Add(reading, second, &closed));
    // A reading of a later interval closes the first one.
    Check(aggregator.Add(reading, second + 3600, &closed) && closed.has_value());
    if (const auto record = aggregator.Flush()) {
        Check(record->record.windDirection <= 15 || record->record.windDirection == wdat::kCalm);
        Check(record->record.highWindDirection <= 15 ||
              record->record.highWindDirection == wdat::kCalm);
        Check((record->record.rain & wdat::kRainClicksMask) <= wdat::kRainClicksMask);
    }
    return 0;
}
