// Feeds arbitrary bytes to the archive reader as a monthly file: every input
// must end in records or a plugin exception, never in a crash, a hang or a
// huge allocation. Whatever the day index says, no record is read twice, no
// more records come out than the file holds archive records, and every
// record's time lies within its day.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "IniFile.h"
#include "WlkReader.h"

namespace {

std::string g_folder;

// The archive records a file holds: records of type 1 after the header.
size_t ArchiveRecords(const uint8_t* data, size_t size) {
    size_t count = 0;
    for (size_t at = 212; at + 88 <= size; at += 88)
        count += data[at] == 1 ? 1 : 0;
    return count;
}

// Whether `t` can be the time of a record of day `day` of March 2014 in
// Paris: its time of day (0 to 24 h) read with UTC+1 or UTC+2.
bool WithinDay(uint32_t t, int day) {
    std::tm date{};
    date.tm_year = 2014 - 1900;
    date.tm_mon = 2;
    date.tm_mday = day;
    const int64_t midnight = static_cast<int64_t>(timegm(&date));
    return t >= midnight - 2 * 3600 && t <= midnight + 24 * 3600 - 3600;
}

void SetUp() {
    char pattern[] = "/tmp/wlkfuzz-XXXXXX";
    g_folder = mkdtemp(pattern);
    setenv("NIMBULO_HOME", g_folder.c_str(), 1);
    setenv("TZ", "Europe/Paris", 1);
    // Slot 0 reads a standard-time station, slot 0x1000 a wall-clock one.
    CPlugin(0x1000).SetStationUsesDst(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_folder.empty())
        SetUp();
    // March 2014 holds a daylight-saving change day.
    const std::string path = g_folder + "/2014-03.wlk";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CPlugin plugin(size % 2 == 0 ? 0 : 0x1000);
    try {
        plugin.SetSource(path.c_str());
        uint32_t first = 0, last = 0;
        plugin.GetTimeRange(&first, &last);
        CData* records = nullptr;
        plugin.GetRecords(0, 0xFFFFFFFF, &records);
        const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
        const std::vector<float>& values = records->GetValues(kOutdoorTemperature, false);
        if (times.size() != values.size())
            std::abort();
        // Day by day, as the reader splits the file.
        size_t inDays = 0;
        for (int day = 1; day <= 31; ++day) {
            const std::vector<uint32_t> dayTimes = plugin.TimesOfDay(path, day);
            for (uint32_t t : dayTimes) {
                if (!WithinDay(t, day))
                    std::abort();
            }
            inDays += dayTimes.size();
        }
        if (inDays != times.size() || times.size() > ArchiveRecords(data, size))
            std::abort();
        // Derived probes run over whatever the file held.
        records->GetValues(kWeatherIcon, true);
    } catch (const CPluginException&) {
    }
    return 0;
}
