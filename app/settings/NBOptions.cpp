#include "NBOptions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Scrambling.h"
#include "VersionCheck.h"

namespace {

// The comment of each weather condition (in condition order) is a user
// interface string; these are its id and the built-in English text.
struct CommentDefault {
    int stringId;
    const char* english;
};
constexpr CommentDefault kCommentDefaults[kWeatherCodes] = {
    {77, "Sunny"},        {78, "Partly cloudy"},
    {79, "Cloudy"},       {80, "Overcast"},
    {81, "Light rain"},   {83, "Heavy rain"},
    {86, "Fog"},          {84, "Snow"},
    {85, "Sleet"},        {87, "Thunderstorm"},
    {73, "Clear night"},  {74, "Partly cloudy night"},
    {75, "Cloudy night"}, {76, "Unknown conditions"},
};

std::mutex g_commentsLock;
std::string g_comments[kWeatherCodes];
bool g_commentsSet = false;

}  // namespace

CNBOptions::CNBOptions() : CNBOptions(Folders{}) {}

CNBOptions::CNBOptions(const Folders& folders) : m_folders(folders) {
    SetInitialValues();
}

void CNBOptions::SetInitialValues() {
    version = kProgramVersion;
    newVersionAdvisory = 0;
    latestVersion.clear();
    newVersionAddress.clear();
    passwordKey = DefaultPasswordKey();

    multipleInstances = 0;
    minimize = 0;
    autoUpdateTime = 30;
    autoUpdate = 0;
    msnDisplay = 0;
    confirm = 1;
    stylesheet = m_folders.stylesheets + "tab-full-graph.xml";
    stylesheetEditor.clear();
    units = 0;
    useConventionForWC = 1;
    useConventionForHI = 1;
    dateLanguage = "English";
    defaultNotifier = m_folders.stylesheets + "Notifier.xml";

    for (PluginSlot& slot : plugins)
        slot = PluginSlot{};
    plugins[0].plugin = "Wsbridge.dll";

    longitude = latitude = altitude = 0;
    country.clear();
    station.clear();
    timezone = 0;

    deviceType = 1;
    multiSampleType = 0;
    maxPoints = 500;
    dxWidth = 900;
    dxHeight = 800;
    interpolation = 0;

    ftpLogin.clear();
    ftpPassword.clear();
    ftpServer.clear();
    forceRestartOnError = 0;
    dynamicConnection = 0;
    activeMode = 0;
    ftpPort = 21;
    exportsAtStartup = 0;
    realTimeAtStartup = 0;

    exports.clear();
    realTime = ExportEntry{};
    realTime.remoteFile = "data.txt";
    realTime.templateFile = m_folders.templates + "realtime-default.txt";

    httpAtStartup = 0;
    httpPort = 80;

    awekas = wunderground = pwsWeather = previMeteo = asmer = NetworkAccount{};
    awekasLanguage = "en";
    asmerFtp.clear();
    asmerActive = 0;
    asmerDirectory.clear();
    ComputeAwekasDigest();

    for (int c = 0; c < kWeatherCodes; ++c)
        conditionComments[c] = DefaultComment(c);
    SetPicturePaths();
    sunnyLowPressure = 1026;
    heavyCloudyHighPressure = 1013;
    heavyCloudyLowPressure = 1000;
    heavyRainHighPressure = 973;
    delta = 12;
    validityTime = 10800;

    ResetCalibration();
    probeFiltering = 1;

    statsAutoUpdate = 1;
    statsUpdateInterval = 1;
    statsGenerateXML = 1;
    statsGenerateNOAA = 1;
    solarRadiationThreshold = 100;
    sunshineDayThreshold = 75;
    windyDayThreshold = 25;

    customSolar = SolarEstimate{};
    customSolar.differenceAtFull = 10;
    customSolar.fullRadiation = 1000;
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
    latestVersion = line;
    const long long latest = std::strtoll(Without(line, ".ab").c_str(), nullptr, 10);
    const long long own = std::strtoll(Without(kProgramVersion, ".ab").c_str(), nullptr, 10);
    return latest > own ? 1 : 0;
}

// Interim: the file is not read or written yet (the readers and the writer
// come with the in-memory INI document); the fields keep their defaults.
int CNBOptions::ReadSettings() {
    return 1;
}

bool CNBOptions::WriteSettings(bool) {
    return false;
}
