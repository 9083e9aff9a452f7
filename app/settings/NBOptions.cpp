#include "NBOptions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "IniDocument.h"
#include "IniFile.h"
#include "Scrambling.h"
#include "SettingsValues.h"
#include "VersionCheck.h"

namespace {

// The comment of each weather condition (in condition order) is a user
// interface string; these are its id and the built-in English text.
struct CommentDefault {
    int stringId;
    const char* english;
};
constexpr CommentDefault kCommentDefaults[kWeatherCodes] = {
    {77, "Sunny"},        {78, "Partly cloudy"}, {79, "Cloudy"},      {80, "Heavy clouds"},
    {81, "Light rain"},   {83, "Heavy rain"},    {86, "Fog"},         {84, "Snow"},
    {85, "Sleet"},        {87, "Thunderstorm"},  {73, "Clear night"}, {74, "Partly cloudy night"},
    {75, "Cloudy night"}, {76, "Unknown"},
};

std::mutex g_commentsLock;
std::string g_comments[kWeatherCodes];
bool g_commentsSet = false;

}  // namespace

CNBOptions::CNBOptions() : CNBOptions(Folders{}) {}

CNBOptions::CNBOptions(const Folders& folders) : m_folders(folders) {
    stylesheet = m_folders.stylesheets + "tab-full-graph.xml";
    defaultNotifier = m_folders.stylesheets + "Notifier.xml";
    realTime.templateFile = m_folders.templates + "realtime-default.txt";
    for (int c = 0; c < kWeatherCodes; ++c)
        conditionComments[c] = DefaultComment(c);
    SetPicturePaths();
    ResetCalibration();
    ComputeAwekasDigest();
}

void CNBOptions::ResetCalibration() {
    for (int p = 0; p < kProbeCount; ++p) {
        const ProbeInfo& info = GetProbeInfo(p);
        ProbeCalibration& c = calibration[p];
        c = ProbeCalibration{};
        c.minimum = info.validMin;
        c.maximum = info.validMax;
        c.replacement = info.replacement;
    }
}

void CNBOptions::SetPicturePaths() {
    static const char* const kPictures[kWeatherCodes] = {
        "sunny.png",        "partly_cloudy.png", "cloudy.png",      "heavy_cloudy.png",
        "light_rain.png",   "heavy_rain.png",    "fog.png",         "snow.png",
        "sleet.png",        "thunderstorm.png",  "clear_night.png", "partly_cloudy_night.png",
        "cloudy_night.png", "unknown.png"};
    for (int c = 0; c < kWeatherCodes; ++c)
        conditionPictures[c] = m_folders.app + "Forecast/" + kPictures[c];
}

std::string CNBOptions::GetSettingsPath() const {
    return m_folders.app + "config.cfg";
}

void CNBOptions::SetDefaultComments(const std::function<std::string(int stringId)>& lookup) {
    std::lock_guard<std::mutex> lock(g_commentsLock);
    for (int c = 0; c < kWeatherCodes; ++c) {
        std::string text = lookup ? lookup(kCommentDefaults[c].stringId) : std::string();
        g_comments[c] = text.empty() ? std::string(kCommentDefaults[c].english) : text;
    }
    g_commentsSet = true;
}

std::string CNBOptions::DefaultComment(int condition) {
    if (condition < 0 || condition >= kWeatherCodes)
        return std::string();
    std::lock_guard<std::mutex> lock(g_commentsLock);
    return g_commentsSet ? g_comments[condition] : kCommentDefaults[condition].english;
}

int CNBOptions::DefaultCommentId(int condition) {
    if (condition < 0 || condition >= kWeatherCodes)
        return 0;
    return kCommentDefaults[condition].stringId;
}

const uint8_t* CNBOptions::GetCalibrationBlock() {
    EncodeCalibrationBlock(calibration, m_calibrationBlock);
    return m_calibrationBlock;
}

const ForecastBlock* CNBOptions::GetForecastBlock() {
    m_forecastBlock.thresholds[0] = sunnyLowPressure;
    m_forecastBlock.thresholds[1] = heavyCloudyHighPressure;
    m_forecastBlock.thresholds[2] = heavyCloudyLowPressure;
    m_forecastBlock.thresholds[3] = heavyRainHighPressure;
    for (int c = 0; c < kWeatherCodes; ++c) {
        m_forecastBlock.pictures[c] = conditionPictures[c].c_str();
        m_forecastBlock.comments[c] = conditionComments[c].c_str();
    }
    m_forecastBlock.delta = delta;
    m_forecastBlock.validityTime = validityTime;
    return &m_forecastBlock;
}

const SolarEstimate* CNBOptions::GetSolarBlock() {
    return &customSolar;
}

const std::string& CNBOptions::DefaultPasswordKey() {
    static const std::string key = NB_PASSWORD_KEY;
    return key;
}

std::string CNBOptions::ScramblePassword(const std::string& clear, const std::string& key) {
    if (clear.empty())
        return std::string();
    return Base64Encode(Rc4(key, clear));
}

std::string CNBOptions::UnscramblePassword(const std::string& stored, const std::string& key) {
    return Rc4(key, Base64Decode(stored));
}

void CNBOptions::ComputeAwekasDigest() {
    awekasDigest = Md5Hex(awekas.password);
}

namespace {

// Reads a decimal integer as the C library's "%d" conversion would, skipping
// blanks first; false when no digit follows. Out-of-range values saturate.
bool ReadDecimal(const char*& text, long long* value) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    text = end;
    *value = v;
    return true;
}

int Saturate(long long v) {
    return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// Keeps the characters of `text` that are not in `removed`.
std::string Without(const std::string& text, const char* removed) {
    std::string out;
    for (char c : text) {
        bool drop = false;
        for (const char* r = removed; *r != 0; ++r)
            drop = drop || c == *r;
        if (!drop)
            out += c;
    }
    return out;
}

}  // namespace

int CNBOptions::VersionNumber(const std::string& text) {
    std::string spaced = Without(text, "ab");
    for (char& c : spaced) {
        if (c == '.')
            c = ' ';
    }
    int parts[3] = {0, 0, 0};
    const char* p = spaced.c_str();
    for (int& part : parts) {
        long long v = 0;
        if (!ReadDecimal(p, &v))
            break;
        part = Saturate(v);
    }
    char joined[64];
    std::snprintf(joined, sizeof joined, "%03d%03d%03d", parts[0], parts[1], parts[2]);
    return Saturate(std::strtoll(joined, nullptr, 10));
}

int CNBOptions::CheckForNewVersion() {
    std::string line;
    if (!FetchFirstLine(newVersionAddress, &line))
        return 0;
    // The answer is a version text and goes into the advisory and the
    // download address: anything else counts as no answer.
    if (line.empty() || line.size() > 32)
        return 0;
    for (char c : line) {
        const bool letterOrDigit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letterOrDigit && c != '.' && c != '-' && c != '_')
            return 0;
    }
    latestVersion = line;
    const long long latest = std::strtoll(Without(line, ".ab").c_str(), nullptr, 10);
    const long long own = std::strtoll(Without(kProgramVersion, ".ab").c_str(), nullptr, 10);
    return latest > own ? 1 : 0;
}

namespace {

// The export periods of files up to 2.0.250, by the old code in the top four
// bits, and their codes since.
struct RangeConversion {
    uint32_t from;
    uint32_t to;
};
constexpr RangeConversion kRangeConversions[] = {
    {0x00000000, 0x00000000}, {0x40000000, 0x00000000}, {0x10000000, 0x30000000},
    {0x50000000, 0x30000000}, {0x60000000, 0x30000000}, {0x20000000, 0x70000000},
    {0x70000000, 0x70000000}, {0x30000000, 0x90000000}, {0x80000000, 0x90000000},
    {0x90000000, 0x50000000}, {0xC0000000, 0x50000000}, {0xA0000000, 0x10000000},
    {0xD0000000, 0x10000000}, {0xB0000000, 0x20000000}, {0xE0000000, 0x20000000},
};

}  // namespace

void CNBOptions::ConvertExportRanges() {
    for (ExportEntry& e : exports) {
        for (const RangeConversion& c : kRangeConversions) {
            if (static_cast<uint32_t>(e.range) == c.from) {
                e.range = static_cast<int>(c.to);
                break;
            }
        }
    }
}

int CNBOptions::ReadSettings(bool allowWrites) {
    CIniDocument ini;
    ini.Load(GetSettingsPath());  // a missing or unreadable file reads as all defaults
    const CSettingsReader file(ini);
    version = file.Text("VERSION", "Version", kProgramVersion);
    newVersionAdvisory = file.Int("VERSION", "NewVersionAdvisory", 0);

    // A migrated file is written in the current layout at once.
    const auto migrate = [&] {
        if (allowWrites) {
            WriteSettings(false);
        } else {
            version = kProgramVersion;
        }
    };
    const int number = VersionNumber(version);
    if (number < 2000080) {
        ReadGeneration(ini, 1);
        migrate();
    } else if (number < 3000000) {
        ReadGeneration(ini, 2);
        migrate();
    } else {
        ReadGeneration(ini, 3);
    }
    if (number <= 2000250) {
        ConvertExportRanges();
        migrate();
    }

    // 0 becomes 1 (show the advisory at the next start), and anything
    // becomes 0 again while no newer version is announced.
    const int newer = CheckForNewVersion();
    const CIniFile single(GetSettingsPath(), 0600);
    if (newVersionAdvisory == 0) {
        newVersionAdvisory = 1;
        if (allowWrites)
            single.WriteString("VERSION", "NewVersionAdvisory", "1");
    }
    if (newer == 0) {
        newVersionAdvisory = 0;
        if (allowWrites)
            single.WriteString("VERSION", "NewVersionAdvisory", "0");
    }
    return 1;
}
