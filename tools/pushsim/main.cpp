// nimbulo-push-sim: a station that pushes its readings to a receiver, in the
// request formats of the consoles and gateways people own, with the values
// of the synthetic weather model (one reading per minute of its clock).
//
//   nimbulo-push-sim --url http://127.0.0.1:8080/data/report [options]
//   nimbulo-push-sim --gateway PORT [--count N]
//
// In gateway mode it answers the gateways' TCP API on 127.0.0.1 instead:
// each live data request (FF FF 27 03 2A) gets the model's values of the
// next minute, until N requests were answered.
//
// It prints one line per reading that was not answered 200 and a summary:
// readings sent, answers by status, and how much the rain counter rose over
// the readings the receiver took (the rain total the archive must show).
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "GatewayProtocol.h"
#include "SyntheticStation.h"

namespace {

const char* const kUsage =
    "Usage: nimbulo-push-sim --url http://HOST:PORT/PATH [options]\n"
    "  --protocol P     ecowitt (default), ecowitt-old (no totalrainin), ecowitt-new\n"
    "                   (newer sensors and fields), ambient, ambient-glued (no '?'),\n"
    "                   wu, hp1001 (metric names)\n"
    "  --count N        readings to send (default 60)\n"
    "  --interval S     seconds between readings on the station's clock (default 60)\n"
    "  --fast           do not wait: readings carry their time in dateutc (for a\n"
    "                   receiver set to TimeSource=console)\n"
    "  --rate R         with --fast, at most R readings a second (default: no limit)\n"
    "  --start TIME     the first reading's UTC time, YYYY-MM-DDTHH:MM (default: now)\n"
    "  --passkey KEY    the station's PASSKEY or ID (default 0123456789ABCDEF0123456789ABCDEF)\n"
    "  --password PW    the Weather Underground PASSWORD (default: none)\n"
    "  --seed N         the weather model's seed (default 1)\n"
    "  --gateway PORT   answer the gateways' TCP API on 127.0.0.1:PORT instead (--count\n"
    "                   live data requests, the model's next minute each)\n"
    "Faults:\n"
    "  --reset-at N     the rain counter restarts from zero at reading N\n"
    "  --gap N:M        readings N..M-1 are not sent (the counter moves on)\n"
    "  --missing        every fifth reading sends -9999 for temperature and humidity\n"
    "  --unknown        fields no receiver knows yet are added\n"
    "  --clock-off H    the console's clock is H hours off\n"
    "  --duplicate      every reading is sent twice\n"
    "  --oversize N     reading N carries a body over 16 KiB\n"
    "  --wrong-key N    reading N comes from another station\n";

struct Options {
    std::string host, port = "80", path = "/data/report";
    std::string protocol = "ecowitt";
    int count = 60, interval = 60;
    bool fast = false;
    double rate = 0;
    int64_t start = 0;
    std::string passkey = "0123456789ABCDEF0123456789ABCDEF";
    std::string password;
    uint64_t seed = 1;
    int resetAt = -1, gapFrom = -1, gapTo = -1, oversize = -1, wrongKey = -1;
    bool missing = false, unknown = false, duplicate = false;
    double clockOffHours = 0;
    int gatewayPort = 0;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "nimbulo-push-sim: %s\n", message.c_str());
    std::exit(2);
}

void ParseUrl(const std::string& url, Options* o) {
    if (url.rfind("http://", 0) != 0)
        Fail("the URL must start with http:// (" + url + ")");
    std::string rest = url.substr(7);
    const size_t slash = rest.find('/');
    o->path = slash == std::string::npos ? "/" : rest.substr(slash);
    rest = rest.substr(0, slash);
    const size_t colon = rest.rfind(':');
    o->host = rest.substr(0, colon);
    if (colon != std::string::npos)
        o->port = rest.substr(colon + 1);
}

int64_t ParseStart(const std::string& text) {
    std::tm tm{};
    if (strptime(text.c_str(), "%Y-%m-%dT%H:%M", &tm) == nullptr)
        Fail("--start takes YYYY-MM-DDTHH:MM");
    return static_cast<int64_t>(timegm(&tm));
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// One reading of the model: archive record values in station units.
struct Weather {
    double tempF, humidity, insideF, insideHumidity, inHg, windMph, gustMph, directionDeg;
    double solar, uv;
    double extraF, extraHumidity, soilMoisture;
    int rainClicks;  // hundredths of an inch in this minute
};

class Model {
  public:
    Model(uint64_t seed, int64_t firstMinute) : m_seed(seed) { Seek(firstMinute); }
    // The weather of station minute `minute` (minutes only go forward).
    Weather At(int64_t minute) {
        while (m_minute < minute)
            Step();
        return m_weather;
    }

  private:
    void Seek(int64_t minute) {
        const nbsynth::StationDate date = nbsynth::DateOfStationMinute(minute);
        nbsynth::StationOptions options;
        options.intervalMinutes = 1;
        options.seed = m_seed;
        m_model = std::make_unique<nbsynth::WeatherModel>(options);
        m_records =
            std::make_unique<nbsynth::MonthRecords>(m_model->Records(date.year, date.month));
        m_minute = m_records->NextClose() - 1;
        Step();
        while (m_minute < minute)
            Step();
    }
    void Step() {
        if (m_records->Done()) {
            const nbsynth::StationDate date = nbsynth::DateOfStationMinute(m_minute + 1);
            m_records =
                std::make_unique<nbsynth::MonthRecords>(m_model->Records(date.year, date.month));
        }
        m_minute = m_records->NextClose();
        const nbsynth::ArchiveRecord r = m_records->Next();
        auto value = [](int16_t v, double scale, double fallback) {
            return v == nbsynth::kNoData16 ? fallback : v / scale;
        };
        m_weather.tempF = value(r.outsideTemp, 10, 50);
        m_weather.humidity = value(r.outsideHumidity, 10, 70);
        m_weather.insideF = value(r.insideTemp, 10, 68);
        m_weather.insideHumidity = value(r.insideHumidity, 10, 45);
        m_weather.inHg = value(r.barometer, 1000, 30);
        m_weather.windMph = value(r.averageWind, 10, 0);
        m_weather.gustMph = value(r.highWind, 10, 0);
        m_weather.directionDeg = r.windDirection <= 15 ? r.windDirection * 22.5 : 0;
        m_weather.solar = value(r.solar, 1, 0);
        m_weather.uv = r.uv == nbsynth::kNoSensor ? 0 : r.uv / 10.0;
        m_weather.extraF = r.extraTemps[0] == nbsynth::kNoSensor ? 55 : r.extraTemps[0] - 90;
        m_weather.extraHumidity =
            r.extraHumidities[0] == nbsynth::kNoSensor ? 60 : r.extraHumidities[0];
        m_weather.soilMoisture = r.soilMoistures[0] == nbsynth::kNoSensor ? 20 : r.soilMoistures[0];
        // The model's rain in its collector's clicks of 0.01 in.
        m_weather.rainClicks = r.rain & nbsynth::kRainClicksMask;
    }

    uint64_t m_seed;
    std::unique_ptr<nbsynth::WeatherModel> m_model;
    std::unique_ptr<nbsynth::MonthRecords> m_records;
    int64_t m_minute = 0;
    Weather m_weather{};
};

struct Request {
    bool post = false;
    std::string target, body;
};

Request Build(const Options& o, const Weather& w, int64_t counter, int64_t rateHundredths,
              int64_t consoleTime, bool missing, const std::string& key) {
    std::time_t t = static_cast<std::time_t>(consoleTime);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    const std::string temp = missing ? "-9999" : Fixed(w.tempF, 1);
    const std::string humidity = missing ? "-9999" : Fixed(w.humidity, 0);
    const std::string rain = Fixed(counter / 100.0, 2);
    std::vector<std::pair<std::string, std::string>> f;
    const std::string& p = o.protocol;
    if (p == "ecowitt" || p == "ecowitt-old" || p == "ecowitt-new" || p == "ambient" ||
        p == "ambient-glued") {
        const bool ambient = p.rfind("ambient", 0) == 0;
        f = {{"PASSKEY", key},
             {"stationtype", p == "ecowitt-old"   ? "GW1000A_V1.5.9"
                             : p == "ecowitt-new" ? "GW1100A_V2.1.4"
                             : ambient            ? "AMBWeatherV4.2.9"
                                                  : "GW1000A_V1.6.8"},
             {"dateutc", stamp},
             {"tempinf", Fixed(w.insideF, 1)},
             {"humidityin", Fixed(w.insideHumidity, 0)},
             {"baromrelin", Fixed(w.inHg, 3)},
             {"baromabsin", Fixed(w.inHg - 0.85, 3)},
             {"tempf", temp},
             {"humidity", humidity},
             {"winddir", Fixed(w.directionDeg, 0)},
             {"windspeedmph", Fixed(w.windMph, 2)},
             {"windgustmph", Fixed(w.gustMph, 2)},
             {"solarradiation", Fixed(w.solar, 2)},
             {"uv", Fixed(w.uv, 0)}};
        if (!ambient)
            f.push_back({"rainratein", Fixed(rateHundredths / 100.0, 3)});
        else
            f.push_back({"windgustdir", Fixed(w.directionDeg, 0)});
        f.push_back({"dailyrainin", "0.000"});
        f.push_back({"yearlyrainin", rain});
        if (p != "ecowitt-old")
            f.push_back({"totalrainin", rain});
        if (p == "ecowitt-new") {
            f.push_back({"temp1f", Fixed(w.extraF, 1)});
            f.push_back({"humidity1", Fixed(w.extraHumidity, 0)});
            f.push_back({"soilmoisture1", Fixed(w.soilMoisture, 0)});
            f.push_back({"tf_ch1", Fixed(w.extraF - 2, 1)});
            f.push_back({"last24hourlyrainin", "0.000"});
            f.push_back({"wh90batt", "3.12"});
        }
        if (!ambient) {
            f.push_back({"wh65batt", "0"});
            f.push_back({"freq", "868M"});
            f.push_back({"model", p == "ecowitt-new" ? "GW1100A" : "GW1000_Pro"});
        } else {
            f.push_back({"battout", "1"});
        }
    } else if (p == "wu") {
        f = {{"ID", key},
             {"PASSWORD", o.password},
             {"tempf", temp},
             {"humidity", humidity},
             {"winddir", Fixed(w.directionDeg, 0)},
             {"windspeedmph", Fixed(w.windMph, 2)},
             {"windgustmph", Fixed(w.gustMph, 2)},
             {"rainin", "0.00"},
             {"dailyrainin", "0.00"},
             {"yearlyrainin", rain},
             {"solarradiation", Fixed(w.solar, 2)},
             {"UV", Fixed(w.uv, 0)},
             {"indoortempf", Fixed(w.insideF, 1)},
             {"indoorhumidity", Fixed(w.insideHumidity, 0)},
             {"baromin", Fixed(w.inHg, 3)},
             {"lowbatt", "0"},
             {"dateutc", stamp},
             {"softwaretype", "WH2650A_V1.2.1"},
             {"action", "updateraw"},
             {"realtime", "1"},
             {"rtfreq", "5"}};
    } else if (p == "hp1001") {
        f = {{"ID", key},
             {"PASSWORD", o.password},
             {"intemp", Fixed((w.insideF - 32) * 5 / 9, 1)},
             {"outtemp", missing ? "-9999" : Fixed((w.tempF - 32) * 5 / 9, 1)},
             {"relbaro", Fixed(w.inHg * 33.8639, 1)},
             {"absbaro", Fixed((w.inHg - 0.85) * 33.8639, 1)},
             {"light", Fixed(w.solar * 126.7, 0)},
             {"rainrate", Fixed(rateHundredths * 0.254, 1)},
             {"dailyrain", "0.0"},
             {"dateutc", stamp},
             {"softwaretype", "HP1001"},
             {"action", "updateraw"}};
    } else {
        Fail("unknown protocol " + p);
    }
    if (o.unknown) {
        f.push_back({"vpd", "0.412"});
        f.push_back({"wn99_firmware_field", "7"});
    }
    std::string pairs;
    for (const auto& [k, v] : f)
        pairs += (pairs.empty() ? "" : "&") + k + "=" + Escape(v);
    Request r;
    if (p == "ecowitt" || p == "ecowitt-old" || p == "ecowitt-new") {
        r.post = true;
        r.target = o.path;
        r.body = pairs;
    } else if (p == "ambient-glued") {
        r.target = o.path + pairs;
    } else {
        r.target = o.path + "?" + pairs;
    }
    return r;
}

// Sends one request and gives the answer's status; 0 when none came.
int Send(const Options& o, const Request& r) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(o.host.c_str(), o.port.c_str(), &hints, &found) != 0)
        return 0;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return 0;
    std::string text = std::string(r.post ? "POST " : "GET ") + r.target +
                       " HTTP/1.1\r\nHost: " + o.host + "\r\nConnection: close\r\n";
    if (r.post)
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(r.body.size()) + "\r\n";
    text += "\r\n" + r.body;
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[1024];
    while (answer.find("\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (answer.size() < 12 || answer.compare(0, 5, "HTTP/") != 0)
        return 0;
    return std::atoi(answer.c_str() + 9);
}

// Answers live data requests on 127.0.0.1 as a gateway does.
int ServeGateway(const Options& o) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(o.gatewayPort));
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 4) != 0)
        Fail("cannot listen on 127.0.0.1 port " + std::to_string(o.gatewayPort));
    std::printf("gateway listening on 127.0.0.1:%d\n", o.gatewayPort);
    std::fflush(stdout);
    const int64_t start = o.start != 0 ? o.start : static_cast<int64_t>(std::time(nullptr));
    Model model(o.seed, start / 60);
    int64_t counter = 12345;  // tenths of a millimetre
    const std::vector<uint8_t> request = push::GatewayRequest(push::kLiveDataCommand);
    for (int answered = 0; answered < o.count;) {
        const int client = accept(server, nullptr, nullptr);
        if (client < 0)
            continue;
        uint8_t buffer[64];
        size_t have = 0;
        while (have < request.size()) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = recv(client, buffer + have, sizeof buffer - have, 0);
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
        }
        if (have == request.size() && std::memcmp(buffer, request.data(), have) == 0) {
            const Weather w = model.At(start / 60 + answered);
            counter += std::lround(w.rainClicks * 2.54);
            push::Reading r;
            r.insideTemp = w.insideF;
            r.outsideTemp = w.tempF;
            r.insideHumidity = w.insideHumidity;
            r.outsideHumidity = w.humidity;
            r.barometer = w.inHg;
            r.stationBarometer = w.inHg - 0.85;
            r.windDirection = w.directionDeg;
            r.windSpeed = w.windMph;
            r.windGust = w.gustMph;
            r.solar = w.solar;
            r.uv = std::round(w.uv);
            r.totalRain = counter;
            r.rainRate = 0;
            const std::vector<uint8_t> frame =
                push::GatewayAnswer(push::kLiveDataCommand, push::LiveDataItems(r));
            send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
            ++answered;
        }
        close(client);
    }
    close(server);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string url;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--url")
            url = next();
        else if (a == "--protocol")
            o.protocol = next();
        else if (a == "--count")
            o.count = std::atoi(next().c_str());
        else if (a == "--interval")
            o.interval = std::atoi(next().c_str());
        else if (a == "--fast")
            o.fast = true;
        else if (a == "--rate")
            o.rate = std::atof(next().c_str());
        else if (a == "--start")
            o.start = ParseStart(next());
        else if (a == "--passkey")
            o.passkey = next();
        else if (a == "--password")
            o.password = next();
        else if (a == "--seed")
            o.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--reset-at")
            o.resetAt = std::atoi(next().c_str());
        else if (a == "--gap") {
            const std::string v = next();
            if (std::sscanf(v.c_str(), "%d:%d", &o.gapFrom, &o.gapTo) != 2)
                Fail("--gap takes N:M");
        } else if (a == "--missing")
            o.missing = true;
        else if (a == "--unknown")
            o.unknown = true;
        else if (a == "--clock-off")
            o.clockOffHours = std::atof(next().c_str());
        else if (a == "--duplicate")
            o.duplicate = true;
        else if (a == "--oversize")
            o.oversize = std::atoi(next().c_str());
        else if (a == "--wrong-key")
            o.wrongKey = std::atoi(next().c_str());
        else if (a == "--gateway")
            o.gatewayPort = std::atoi(next().c_str());
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (o.gatewayPort > 0)
        return ServeGateway(o);
    if (url.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ParseUrl(url, &o);
    if (o.count < 1 || o.interval < 1)
        Fail("--count and --interval must be at least 1");
    if (o.start == 0)
        o.start = static_cast<int64_t>(std::time(nullptr));

    Model model(o.seed, o.start / 60);
    int64_t counter = 1234;  // hundredths of an inch since the station was set up
    int64_t takenRise = 0;   // the rise the receiver saw, between taken readings
    std::optional<int64_t> lastTakenCounter;
    std::map<int, int> statuses;
    const auto began = std::chrono::steady_clock::now();
    int64_t previousMinute = o.start / 60;
    for (int n = 0; n < o.count; ++n) {
        const int64_t second = o.start + static_cast<int64_t>(n) * o.interval;
        const int64_t minute = second / 60;
        int64_t rate = 0;
        for (int64_t m = previousMinute + 1; m <= minute; ++m) {
            const int clicks = model.At(m).rainClicks;
            counter += clicks;
            rate = std::max<int64_t>(rate, clicks * 60);
        }
        previousMinute = std::max(previousMinute, minute);
        if (n == o.resetAt) {
            counter = 0;
            lastTakenCounter.reset();  // the receiver counts on from the new value
            takenRise += 0;
        }
        if (n >= o.gapFrom && n < o.gapTo) {
            lastTakenCounter.reset();  // a long gap is a new base
            continue;
        }
        if (!o.fast) {
            const auto due = began + std::chrono::seconds(static_cast<int64_t>(n) * o.interval);
            std::this_thread::sleep_until(due);
        } else if (o.rate > 0) {
            std::this_thread::sleep_until(
                began + std::chrono::microseconds(static_cast<int64_t>(n * 1e6 / o.rate)));
        }
        const int64_t consoleTime = (o.fast ? second : static_cast<int64_t>(std::time(nullptr))) +
                                    static_cast<int64_t>(o.clockOffHours * 3600);
        const std::string key = n == o.wrongKey ? "FEDCBA9876543210FEDCBA9876543210" : o.passkey;
        Request r =
            Build(o, model.At(minute), counter, rate, consoleTime, o.missing && n % 5 == 4, key);
        if (n == o.oversize)
            r.body += "&padding=" + std::string(20000, 'x');
        int status = Send(o, r);
        if (o.duplicate)
            Send(o, r);
        ++statuses[status];
        if (status == 200) {
            if (n == o.resetAt && counter <= 20)
                takenRise += counter;  // a small value after a reset is rain
            else if (lastTakenCounter)
                takenRise += counter - *lastTakenCounter;
            lastTakenCounter = counter;
        } else {
            std::printf("reading %d: answered %d\n", n, status);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("sent %d readings in %.2f s (%.1f a second)\n", o.count, seconds,
                seconds > 0 ? o.count / seconds : 0.0);
    for (const auto& [status, count] : statuses)
        std::printf("answered %d: %d\n", status, count);
    std::printf("rain counter rise over the readings taken: %.2f in (%lld hundredths)\n",
                takenRise / 100.0, static_cast<long long>(takenRise));
    return statuses.count(200) != 0 ? 0 : 1;
}
