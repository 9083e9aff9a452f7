#include "ArchiveMapping.h"

#include <algorithm>

namespace console {

namespace {

int16_t Temperature(int16_t raw) {
    return raw == 32767 || raw == -32768 ? wdat::kNoData16 : raw;
}

int16_t Tenths(uint8_t raw) {
    return raw == 255 ? wdat::kNoData16 : static_cast<int16_t>(raw * 10);
}

int16_t Unsigned16(uint16_t raw) {
    return static_cast<int16_t>(std::min<uint16_t>(raw, 32767));
}

int16_t Radiation(uint16_t raw) {
    return raw >= 32767 ? wdat::kNoData16 : static_cast<int16_t>(raw);
}

uint8_t Direction(uint8_t code) {
    return code <= 15 ? code : wdat::kCalm;
}

}  // namespace

uint16_t CollectorOfSetupBits(uint8_t setupBits) {
    switch ((setupBits >> 4) & 0x03) {
        case 1: return wdat::kCollector0_2mm;
        case 2: return wdat::kCollector0_1mm;
        default: return wdat::kCollector0_254mm;
    }
}

wdat::ArchiveRecord ToArchiveRecord(const ConsoleRecord& r, int intervalMinutes, uint16_t collector,
                                    int timeOfDay) {
    wdat::ArchiveRecord a;
    a.interval = static_cast<uint8_t>(std::clamp(intervalMinutes, 0, 255));
    a.timeOfDay = static_cast<int16_t>(timeOfDay);
    a.outsideTemp = Temperature(r.outsideTemp);
    a.highOutsideTemp = Temperature(r.highOutsideTemp);
    a.lowOutsideTemp = Temperature(r.lowOutsideTemp);
    a.insideTemp = Temperature(r.insideTemp);
    a.barometer = r.barometer == 0 ? wdat::kNoData16 : Unsigned16(r.barometer);
    a.outsideHumidity = Tenths(r.outsideHumidity);
    a.insideHumidity = Tenths(r.insideHumidity);
    // Twelve bits of clicks: more than 4095 clicks in one interval is beyond
    // any rain, and 0xFFFF is what some consoles write for none.
    const int clicks =
        r.rainClicks == 0xFFFF ? 0 : std::min<int>(r.rainClicks, wdat::kRainClicksMask);
    a.rain = wdat::RainField(collector, clicks);
    a.highRainRate = Unsigned16(r.highRainRate);
    a.averageWind = Tenths(r.averageWind);
    a.highWind = Tenths(r.highWind);
    a.windDirection = Direction(r.prevailingDirection);
    a.highWindDirection = Direction(r.highWindDirection);
    a.windSamples = Unsigned16(r.windSamples);
    a.solar = Radiation(r.solar);
    a.highSolar = Radiation(r.highSolar);
    a.uv = r.uv;
    a.highUv = r.highUv;
    a.leafTemps = {r.leafTemps[0], r.leafTemps[1], wdat::kNoSensor, wdat::kNoSensor};
    a.forecast = r.forecastRule;
    a.et = r.et;
    a.soilTemps = {r.soilTemps[0], r.soilTemps[1],  r.soilTemps[2],
                   r.soilTemps[3], wdat::kNoSensor, wdat::kNoSensor};
    a.soilMoistures = {r.soilMoistures[0], r.soilMoistures[1], r.soilMoistures[2],
                       r.soilMoistures[3], wdat::kNoSensor,    wdat::kNoSensor};
    a.leafWetness = {r.leafWetness[0], r.leafWetness[1], wdat::kNoSensor, wdat::kNoSensor};
    a.extraTemps = {r.extraTemps[0], r.extraTemps[1], r.extraTemps[2], wdat::kNoSensor,
                    wdat::kNoSensor, wdat::kNoSensor, wdat::kNoSensor};
    a.extraHumidities = {r.extraHumidities[0], r.extraHumidities[1], wdat::kNoSensor,
                         wdat::kNoSensor,      wdat::kNoSensor,      wdat::kNoSensor,
                         wdat::kNoSensor};
    return a;
}

}  // namespace console
