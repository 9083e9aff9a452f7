/*
 * Builds and checks the gateway's frames (FF FF, command, size, data, checksum) and converts
 * between a live-data item run and a Reading. GatewayFrameLength can be called again on a growing
 * buffer: it reports 0 until a whole frame is present. ParseGatewayAnswer checks that frame's size
 * and checksum and returns its data. ParseLiveData turns that data into a Reading. GatewayRequest
 * and LiveDataItems with GatewayAnswer build the reverse direction, so a simulated gateway can
 * produce what a poll reads.
 */
#include "GatewayProtocol.h"

#include <cmath>

namespace push {

namespace {

constexpr double kMphPerMetrePerSecond = 2.2369363;
constexpr double kHectopascalsPerInch = 33.8639;
constexpr double kLuxPerWattPerSquareMetre = 126.7;

// Only these answers carry a two-byte size; GatewayRequest always writes a one-byte size.
bool TwoByteSize(uint8_t command) {
    return command == 0x27 || command == 0x12 || command == 0x3C || command == 0x57;
}

double Fahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}

// The length of an item's value; 0 for an id the table does not know.
size_t ItemLength(uint8_t id) {
    // Ids that ParseLiveData does not store still need their length here so the parse can step
    // over them. A return of 0 is what stops the parse and reports the id.
    switch (id) {
        case 0x06:
        case 0x07:
        case 0x17:
        case 0x60: return 1;
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x10:
        case 0x11:
        case 0x16:
        case 0x19: return 2;
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x61:
        case 0x62: return 4;
        default:
            if (id >= 0x1A && id <= 0x21)
                return 2;
            if (id >= 0x22 && id <= 0x29)
                return 1;
            return 0;
    }
}

// Big-endian: the bytes 01 2C give 300.
uint32_t Unsigned(const uint8_t* p, size_t length) {
    uint32_t v = 0;
    for (size_t i = 0; i < length; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Writes the id and then the low `length` bytes of the value, high byte first. A negative
// temperature such as -25 in two bytes becomes FF E7, which the int16 cast in ParseLiveData reads
// back as -25.
void Put(std::vector<uint8_t>& out, uint8_t id, int64_t value, size_t length) {
    out.push_back(id);
    for (size_t i = length; i-- > 0;)
        out.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<uint8_t> GatewayRequest(uint8_t command, const std::vector<uint8_t>& payload) {
    // The size counts the command, the size byte and the checksum, so an empty live-data request
    // is FF FF 27 03 followed by the checksum 27+03 = 2A.
    std::vector<uint8_t> frame = {0xFF, 0xFF, command, static_cast<uint8_t>(3 + payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (size_t i = 2; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    return frame;
}

std::vector<uint8_t> GatewayAnswer(uint8_t command, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame = {0xFF, 0xFF, command};
    if (TwoByteSize(command)) {
        // The command, two size bytes and the checksum make 4: ten data bytes give a size of 14,
        // sent as 00 0E.
        const size_t size = 4 + data.size();
        frame.push_back(static_cast<uint8_t>(size >> 8));
        frame.push_back(static_cast<uint8_t>(size & 0xFF));
    } else {
        frame.push_back(static_cast<uint8_t>(3 + data.size()));
    }
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 2; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    return frame;
}

// Each header byte is checked only once it has arrived, so a partial buffer is not rejected before
// it can be judged.
int GatewayFrameLength(const uint8_t* bytes, size_t size, uint8_t command) {
    if (size >= 1 && bytes[0] != 0xFF)
        return -1;
    if (size >= 2 && bytes[1] != 0xFF)
        return -1;
    if (size >= 3 && bytes[2] != command)
        return -1;
    const size_t sizeBytes = TwoByteSize(command) ? 2 : 1;
    if (size < 3 + sizeBytes)
        return 0;
    const size_t counted =
        sizeBytes == 2 ? (static_cast<size_t>(bytes[3]) << 8) | bytes[4] : bytes[3];
    // A size smaller than its own command, size field and checksum cannot describe a frame.
    if (counted < 2 + sizeBytes)
        return -1;
    // The two FF bytes are not counted: a one-byte size of 03 means a 5-byte frame.
    const size_t total = 2 + counted;
    return size >= total ? static_cast<int>(total) : 0;
}

std::optional<std::vector<uint8_t>> ParseGatewayAnswer(const std::vector<uint8_t>& frame,
                                                       uint8_t command, std::string* error) {
    const int length = GatewayFrameLength(frame.data(), frame.size(), command);
    // Bytes after the frame make it fail too, because the length must match the buffer exactly.
    if (length <= 0 || static_cast<size_t>(length) != frame.size()) {
        *error = "the gateway's answer is not a frame of command " + std::to_string(command);
        return std::nullopt;
    }
    unsigned sum = 0;
    for (size_t i = 2; i + 1 < frame.size(); ++i)
        sum += frame[i];
    if (static_cast<uint8_t>(sum & 0xFF) != frame.back()) {
        *error = "the gateway's answer has a wrong checksum";
        return std::nullopt;
    }
    // GatewayFrameLength has already ensured the frame reaches past the header, so this range is
    // valid; it may be empty.
    const size_t start = TwoByteSize(command) ? 5 : 4;
    return std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(start),
                                frame.end() - 1);
}

Reading ParseLiveData(const std::vector<uint8_t>& data, std::optional<uint8_t>* unknownId) {
    Reading r;
    r.rainUnit = RainUnit::kTenthMillimetre;
    // Cleared first so that a caller never sees an id left from an earlier parse.
    unknownId->reset();
    size_t at = 0;
    while (at < data.size()) {
        const uint8_t id = data[at];
        const size_t length = ItemLength(id);
        if (length == 0) {
            *unknownId = id;
            break;
        }
        // An item cut short ends the run; the fields already set are kept.
        if (at + 1 + length > data.size())
            break;
        const uint8_t* p = data.data() + at + 1;
        const uint32_t u = Unsigned(p, length);
        // Temperatures are signed: bytes FF E7 give -25, so -2.5 °C, which is 27.5 °F.
        const double s16 = static_cast<int16_t>(static_cast<uint16_t>(u));
        at += 1 + length;
        // Counts every stored item; the default branch takes the count back for a known id that
        // has no field.
        ++r.readings;
        switch (id) {
            case 0x01: r.insideTemp = Fahrenheit(s16 / 10.0); break;
            case 0x02: r.outsideTemp = Fahrenheit(s16 / 10.0); break;
            case 0x06: r.insideHumidity = u; break;
            case 0x07: r.outsideHumidity = u; break;
            // Tenths of a hectopascal: 10132 is 1013.2 hPa, about 29.92 inHg.
            case 0x08: r.stationBarometer = u / 10.0 / kHectopascalsPerInch; break;
            case 0x09: r.barometer = u / 10.0 / kHectopascalsPerInch; break;
            case 0x0A: r.windDirection = u; break;
            // Tenths of a metre per second: 35 is 3.5 m/s, about 7.83 mph.
            case 0x0B: r.windSpeed = u / 10.0 * kMphPerMetrePerSecond; break;
            case 0x0C: r.windGust = u / 10.0 * kMphPerMetrePerSecond; break;
            case 0x0E: r.rainRate = u; break;  // tenths of a millimetre per hour
            case 0x13: r.yearlyRain = u; break;
            case 0x14: r.totalRain = u; break;
            case 0x15: r.solar = u / 10.0 / kLuxPerWattPerSquareMetre; break;
            case 0x17: r.uv = u; break;
            default:
                if (id >= 0x1A && id <= 0x21)
                    r.extraTemps[id - 0x1A] = Fahrenheit(s16 / 10.0);
                else if (id >= 0x22 && id <= 0x29)
                    r.extraHumidities[id - 0x22] = u;
                else
                    --r.readings;  // known, nothing the archive keeps
                break;
        }
    }
    return r;
}

std::vector<uint8_t> LiveDataItems(const Reading& r) {
    std::vector<uint8_t> out;
    // Fahrenheit to rounded tenths of a degree Celsius: 77 °F gives 250. Every conversion here
    // rounds, so a round trip through ParseLiveData can differ in the last digit.
    auto celsius = [](double f) { return std::lround((f - 32.0) * 5.0 / 9.0 * 10.0); };
    if (r.insideTemp)
        Put(out, 0x01, celsius(*r.insideTemp), 2);
    if (r.outsideTemp)
        Put(out, 0x02, celsius(*r.outsideTemp), 2);
    if (r.insideHumidity)
        Put(out, 0x06, std::lround(*r.insideHumidity), 1);
    if (r.outsideHumidity)
        Put(out, 0x07, std::lround(*r.outsideHumidity), 1);
    if (r.stationBarometer)
        Put(out, 0x08, std::lround(*r.stationBarometer * kHectopascalsPerInch * 10), 2);
    if (r.barometer)
        Put(out, 0x09, std::lround(*r.barometer * kHectopascalsPerInch * 10), 2);
    if (r.windDirection)
        Put(out, 0x0A, std::lround(*r.windDirection), 2);
    if (r.windSpeed)
        Put(out, 0x0B, std::lround(*r.windSpeed / kMphPerMetrePerSecond * 10), 2);
    if (r.windGust)
        Put(out, 0x0C, std::lround(*r.windGust / kMphPerMetrePerSecond * 10), 2);
    if (r.rainRate)
        Put(out, 0x0E, std::lround(*r.rainRate), 2);
    // The rain counters are already in tenths of a millimetre and are written unchanged in four
    // bytes.
    if (r.yearlyRain)
        Put(out, 0x13, *r.yearlyRain, 4);
    if (r.totalRain)
        Put(out, 0x14, *r.totalRain, 4);
    if (r.solar)
        Put(out, 0x15, std::lround(*r.solar * kLuxPerWattPerSquareMetre * 10), 4);
    if (r.uv)
        Put(out, 0x17, std::lround(*r.uv), 1);
    return out;
}

}  // namespace push
