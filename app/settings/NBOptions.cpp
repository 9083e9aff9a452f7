/*
 * Holds the program's settings in memory and moves them to and from the INI file at
 * GetSettingsPath. The constructor fills defaults through SetInitialValues. ReadSettings then
 * loads the file and picks one of three key layouts by the stored version. ReadGeneration
 * overwrites the members from that layout, old export ranges are converted, and a migrated file is
 * written back in the current layout. WriteSettings merges the members into the existing file,
 * deleting keys equal to their defaults and sections of entries no longer present, while passwords
 * go through RC4 and Base64 with passwordKey.
 */
#include "NBOptions.h"

#include <algorithm>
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

// The station plugin that ships with the program: the first slot's default
// (older settings files name the Windows plugin, which Linux does not have).
constexpr const char* kShippedPlugin = "WlkReader.so";

// The comment of each weather condition (in condition order) is a user
// interface string; these are its id and the built-in English text.
struct CommentDefault {
    // Id passed to the lookup of SetDefaultComments; the ids follow condition order, not numeric
    // order.
    int stringId;
    const char* english;
};
// Indexed by condition code, so DefaultComment(c) and DefaultCommentId(c) read entry c; the
// entries must stay in the same order as kCommentKeys and the picture names.
constexpr CommentDefault kCommentDefaults[kWeatherCodes] = {
    {77, "Sunny"},        {78, "Partly cloudy"}, {79, "Cloudy"},      {80, "Heavy clouds"},
    {81, "Light rain"},   {83, "Heavy rain"},    {86, "Fog"},         {84, "Snow"},
    {85, "Sleet"},        {87, "Thunderstorm"},  {73, "Clear night"}, {74, "Partly cloudy night"},
    {75, "Cloudy night"}, {76, "Unknown"},
};

// Shared by every CNBOptions object: SetDefaultComments fills g_comments under this lock and
// DefaultComment reads under it, so a reader on another thread never sees the texts half written.
std::mutex g_commentsLock;
std::string g_comments[kWeatherCodes];
// False until SetDefaultComments runs; until then DefaultComment answers with the built-in English
// texts.
bool g_commentsSet = false;

}  // namespace

// Delegates with a default-constructed Folders, so every folder prefix is whatever Folders holds
// by default.
CNBOptions::CNBOptions() : CNBOptions(Folders{}) {}

CNBOptions::CNBOptions(const Folders& folders) : m_folders(folders) {
    SetInitialValues();
}

// Puts the members to their default values, the state used when no settings file has been read.
void CNBOptions::SetInitialValues() {
    version = kProgramVersion;
    newVersionAdvisory = 0;
    latestVersion.clear();
    newVersionAddress.clear();
    downloadAddress.clear();
    // The built-in key is used until a settings file names a usable key of its own.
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
    helpAddress.clear();
    forumAddress.clear();

    for (PluginSlot& slot : plugins)
        slot = PluginSlot{};
    // Only the first slot gets a plugin; the other two stay empty until the file names one.
    plugins[0].plugin = kShippedPlugin;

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
    ftpProtocol = "ftp";
    ftpCaFile.clear();

    exports.clear();
    realTime = ExportEntry{};
    realTime.remoteFile = "data.txt";
    realTime.templateFile = m_folders.templates + "realtime-default.txt";

    httpAtStartup = 0;
    httpPort = 80;
    httpAddress.clear();
    httpMaxConnections = 256;
    httpMaxConnectionsPerAddress = 16;
    logMaxSizeKb = 4096;
    logCopies = 2;

    // The chained assignment resets all five accounts to an empty NetworkAccount before each HTTP
    // network gets its default host; ASMER keeps an empty host.
    awekas = wunderground = pwsWeather = previMeteo = asmer = NetworkAccount{};
    awekas.host = kAwekasHost;
    wunderground.host = kWundergroundHost;
    pwsWeather.host = kPwsWeatherHost;
    previMeteo.host = kPreviMeteoHost;
    awekasLanguage = "en";
    asmerFtp.clear();
    asmerActive = 0;
    asmerDirectory.clear();
    windy = mqtt = NetworkAccount{};
    windy.host = kWindyHost;
    mqtt.host = kMqttHost;
    mqttTopic = kMqttTopic;
    mqttRetain = 1;
    // Keeps awekasDigest in step with awekas.password, which was just reset.
    ComputeAwekasDigest();

    // DefaultComment gives the looked-up texts when SetDefaultComments has already run, else the
    // English table.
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

// Resets every probe to no calibration, with the valid range and replacement its ProbeInfo
// declares; ReadGeneration calls it before reading layouts 2 and 3, so calibration keys missing
// from the file keep these values.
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

// Rebuilds the picture paths from the application folder, e.g. condition 2 becomes app +
// "Forecast/cloudy.png"; the names are in condition order like kCommentDefaults.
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

// A null lookup, or one that returns an empty string for an id, leaves that condition with its
// English text. Existing conditionComments are not changed; only later calls of DefaultComment see
// the new texts.
void CNBOptions::SetDefaultComments(const std::function<std::string(int stringId)>& lookup) {
    std::lock_guard<std::mutex> lock(g_commentsLock);
    for (int c = 0; c < kWeatherCodes; ++c) {
        std::string text = lookup ? lookup(kCommentDefaults[c].stringId) : std::string();
        g_comments[c] = text.empty() ? std::string(kCommentDefaults[c].english) : text;
    }
    g_commentsSet = true;
}

// An out-of-range condition gives an empty string rather than reading past the tables.
std::string CNBOptions::DefaultComment(int condition) {
    if (condition < 0 || condition >= kWeatherCodes)
        return std::string();
    std::lock_guard<std::mutex> lock(g_commentsLock);
    return g_commentsSet ? g_comments[condition] : kCommentDefaults[condition].english;
}

// 0 for an out-of-range condition; the id does not depend on SetDefaultComments.
int CNBOptions::DefaultCommentId(int condition) {
    if (condition < 0 || condition >= kWeatherCodes)
        return 0;
    return kCommentDefaults[condition].stringId;
}

// Encodes the current calibration on each call into the member buffer, so the pointer lives as
// long as the object but shows the values of the latest call only.
const uint8_t* CNBOptions::GetCalibrationBlock() {
    EncodeCalibrationBlock(calibration, m_calibrationBlock);
    return m_calibrationBlock;
}

// The comment and picture pointers point into the member strings and may no longer be valid once
// those strings are changed, e.g. by ReadSettings or SetPicturePaths, so the block must be fetched
// again after a change.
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

// Handed out as is, so the caller sees later changes to customSolar through the same pointer.
const SolarEstimate* CNBOptions::GetSolarBlock() {
    return &customSolar;
}

// Built once on the first call and shared by every caller; WriteSettings compares passwordKey with
// it to decide whether the key is written at all.
const std::string& CNBOptions::DefaultPasswordKey() {
    static const std::string key = NB_PASSWORD_KEY;
    return key;
}

// An empty password stays empty in the file rather than being scrambled; otherwise the RC4 output,
// which can hold any byte, is Base64 encoded so that it fits an INI value.
std::string CNBOptions::ScramblePassword(const std::string& clear, const std::string& key) {
    if (clear.empty())
        return std::string();
    return Base64Encode(Rc4(key, clear));
}

// Reverses ScramblePassword with the same key; a password scrambled under another key comes back
// as different bytes, which is why ReadGeneration reads PasswordKey before any password.
std::string CNBOptions::UnscramblePassword(const std::string& stored, const std::string& key) {
    return Rc4(key, Base64Decode(stored));
}

// Recomputed wherever awekas.password may have changed: after the defaults, after reading and
// before writing.
void CNBOptions::ComputeAwekasDigest() {
    awekasDigest = Md5Hex(awekas.password);
}

namespace {

// Reads a decimal integer as the C library's "%d" conversion would, skipping
// blanks first; false when no digit follows. Out-of-range values saturate.
bool ReadDecimal(const char*& text, long long* value) {
    // strtoll skips leading white space and accepts a sign; end equals text when no digit follows,
    // and text is advanced past the digits only on success.
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    text = end;
    *value = v;
    return true;
}

// Clamps to the int range, e.g. 5000000000 becomes INT_MAX.
int Saturate(long long v) {
    return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// Keeps the characters of `text` that are not in `removed`.
std::string Without(const std::string& text, const char* removed) {
    // Each character is tested against every character of removed, e.g. Without("2.0.80b", ".ab")
    // gives "2080".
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

// Turns a version text into one comparable number with three decimal places per part: "2.0.80"
// loses any 'a' and 'b', becomes "2 0 80", reads as 2, 0 and 80, is printed as "002000080" and
// gives 2000080. Missing parts stay 0, so "3.1" gives 3001000.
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
        // Stops at the first part without digits, leaving it and the later parts at 0.
        if (!ReadDecimal(p, &v))
            break;
        part = Saturate(v);
    }
    char joined[64];
    std::snprintf(joined, sizeof joined, "%03d%03d%03d", parts[0], parts[1], parts[2]);
    // Three parts from 0 to 999 join to at most 999999999, which fits an int; Saturate covers
    // longer results from larger parts.
    return Saturate(std::strtoll(joined, nullptr, 10));
}

// Returns 1 only when the fetched first line is a valid version text newer than kProgramVersion; a
// failed fetch, an invalid line or an equal or older version gives 0. latestVersion is set for any
// valid line.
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
    // Set before the comparison, so an older announced version is still remembered.
    latestVersion = line;
    // Compared as plain digit strings: "3.1.2" becomes 312, and strtoll stops at the first other
    // character, e.g. the '-' of "3.1-rc", which gives 31.
    const long long latest = std::strtoll(Without(line, ".ab").c_str(), nullptr, 10);
    const long long own = std::strtoll(Without(kProgramVersion, ".ab").c_str(), nullptr, 10);
    return latest > own ? 1 : 0;
}

namespace {

// One row per plugin slot, one column per layout generation: ReadGeneration takes column
// generation-1 and WriteSettings always column 2, so a file written once uses "PLUGIN_1" to
// "PLUGIN_3".
constexpr const char* kPluginSections[3][3] = {
    {"PLUGIN", "PLUGIN_BASE", "PLUGIN_1"},
    {"PLUGIN", "PLUGIN_OPTIONAL1", "PLUGIN_2"},
    {"PLUGIN", "PLUGIN_OPTIONAL2", "PLUGIN_3"},
};
// Layout 1 keeps all three slots in one "PLUGIN" section, told apart by key name, with their
// source files under GENERAL.
constexpr const char* kFirstPluginKeys[3] = {"Plugin", "Plugin1", "Plugin2"};
constexpr const char* kFirstSourceKeys[3] = {"SourceFile", "SourceFile1", "SourceFile2"};

// Key names exactly as they stand in the file, in condition order; changing a spelling would make
// existing files fall back to the default comment.
constexpr const char* kCommentKeys[kWeatherCodes] = {
    "sunny_comment",        "partly_cloudy_comment", "cloudy_comment",
    "heavy_cloudy_comment", "light_rain_comment",    "heavy_rain_comment",
    "fog_comment",          "snow_comment",          "sleet_comment",
    "thunderstrom_comment", "clear_night_comment",   "partly_cloudy_night_comment",
    "cloudy_night_comment", "unknown_comment",
};

// Source keys are numbered with two digits; the list is bounded so that a
// damaged file cannot make reading or writing endless.
constexpr int kMaxSources = 1000;
// The same bound for the export sections.
constexpr int kMaxExports = 1000;

// At least two digits: 0 gives "Source00", 7 gives "Source07", 123 gives "Source123".
std::string SourceKey(int n) {
    char key[32];
    std::snprintf(key, sizeof key, "Source%02d", n);
    return key;
}

std::string ExportSection(int n) {
    return "FTP_EXPORT_" + std::to_string(n);
}

std::string CalibrationSection(int probe) {
    return "CALIBRATION_" + std::to_string(probe);
}

// A name without a folder part (no "/" and no "\") is completed with
// `folder`; an empty name stays empty.
std::string Complete(const std::string& folder, const std::string& name) {
    // E.g. "tab.xml" becomes folder + "tab.xml", while "/home/u/tab.xml" or "sub\\tab.xml" stays
    // as it is; the folder is joined without a separator, as in SetInitialValues.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return name;
    return folder + name;
}

// A scrambling key from the file: printable ASCII, as long as RC4 allows.
bool IsUsablePasswordKey(const std::string& key) {
    // Bytes outside 0x20 to 0x7E are refused whether char is signed or not: a byte of 0x80 or more
    // is negative when signed and above 0x7E when unsigned.
    if (key.empty() || key.size() > 256)
        return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The export periods of files up to 2.0.250, by the old code in the top four
// bits, and their codes since.
struct RangeConversion {
    uint32_t from;
    uint32_t to;
};
// Matched on the whole stored value: only these exact codes change, e.g. 0x10000000 becomes
// 0x30000000; a range with any lower bit set, or a code not listed, is left as it is.
constexpr RangeConversion kRangeConversions[] = {
    {0x00000000, 0x00000000}, {0x40000000, 0x00000000}, {0x10000000, 0x30000000},
    {0x50000000, 0x30000000}, {0x60000000, 0x30000000}, {0x20000000, 0x70000000},
    {0x70000000, 0x70000000}, {0x30000000, 0x90000000}, {0x80000000, 0x90000000},
    {0x90000000, 0x50000000}, {0xC0000000, 0x50000000}, {0xA0000000, 0x10000000},
    {0xD0000000, 0x10000000}, {0xB0000000, 0x20000000}, {0xE0000000, 0x20000000},
};

// The number N of an "FTP_EXPORT_N" section name, 0 for any other name.
int ExportNumber(const std::string& name) {
    // Accepts "FTP_EXPORT_" in any letter case followed by one to nine digits, e.g.
    // "ftp_export_12" gives 12; nine digits keep n within int. The prefix alone, or letters or
    // signs after it, give 0.
    static const std::string prefix = "FTP_EXPORT_";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9)
        return 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
        if (c != prefix[i])
            return 0;
    }
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

// Fills the members from one of three key layouts, as ReadSettings chooses by version. Keys absent
// from the file take the given fallback, so nearly every member is overwritten; a few, such as the
// FTP port in layout 1 or the PWS Weather account before layout 3, keep what they held.
void CNBOptions::ReadGeneration(const CIniDocument& ini, int generation) {
    const CSettingsReader file(ini);
    const bool first = generation == 1;
    const bool third = generation == 3;

    // The key first: the passwords below are unscrambled with it.
    const std::string key = file.Text("GENERAL", "PasswordKey", "");
    // An unusable key, including an absent one, falls back to the built-in key, so passwords
    // written without a PasswordKey entry still unscramble.
    passwordKey = IsUsablePasswordKey(key) ? key : DefaultPasswordKey();
    newVersionAddress = file.Text("VERSION", "NewVersionAddress", "");
    downloadAddress = file.Text("VERSION", "DownloadAddress", "");
    helpAddress = file.Text("GENERAL", "HelpAddress", "");
    forumAddress = file.Text("GENERAL", "ForumAddress", "");

    // Layout 1 kept these keys in their own sections; later layouts keep them under GENERAL.
    const char* startup = first ? "STARTUP" : "GENERAL";
    multipleInstances = file.Int(startup, "MultipleInstances", 0);
    minimize = file.Int(startup, "Minimize", 0);
    autoUpdateTime = file.Int(startup, "AutoUpdateTime", first ? 10 : 30);
    autoUpdate = file.Int(startup, "AutoUpdate", 0);
    msnDisplay = file.Int("GENERAL", "MsnDisplay", 0);
    confirm = file.Int(first ? "CLOSE" : "GENERAL", "Confirm", 1);
    if (first) {
        // The oldest files hold the path as it is; an absent one keeps the
        // initial full path rather than leaving new tabs without a stylesheet.
        stylesheet = file.Text("GENERAL", "Stylesheet", stylesheet);
    } else {
        // Later layouts may hold a bare file name, which is completed with the stylesheet folder.
        stylesheet = Complete(m_folders.stylesheets,
                              file.Text("GENERAL", "Stylesheet", "tab-full-graph.xml"));
    }
    stylesheetEditor = file.Text("GENERAL", "StylesheetEditor", "");
    units = file.Int(first ? "UNITS" : "GENERAL", "Units", 0);
    if (!first) {
        useConventionForWC = file.Int("GENERAL", "UseConventionForWC", 1);
        useConventionForHI = file.Int("GENERAL", "UseConventionForHI", 1);
        dateLanguage = file.Text("GENERAL", "DateLanguage", "English");
        defaultNotifier =
            file.Text("GENERAL", "DefaultNotifier", m_folders.stylesheets + "Notifier.xml");
    }

    for (int slot = 0; slot < 3; ++slot) {
        PluginSlot& s = plugins[slot];
        const char* section = kPluginSections[slot][generation - 1];
        const std::string defaultPlugin = slot == 0 ? kShippedPlugin : "";
        // Cleared first so that a slot with no sources in the file ends empty rather than keeping
        // the list read before.
        s.sourceList.clear();
        if (first) {
            s.plugin = file.Text(section, kFirstPluginKeys[slot], defaultPlugin);
            const std::string source = file.Text("GENERAL", kFirstSourceKeys[slot], "");
            // The list is semicolon-terminated: one source "a.dat" is kept as "a.dat;".
            if (!source.empty())
                s.sourceList = source + ";";
            continue;
        }
        s.plugin = file.Text(section, "Plugin", defaultPlugin);
        // Reads Source00, Source01 and so on, stopping at the first missing or empty key, so a gap
        // ends the list; kMaxSources bounds the loop.
        for (int n = 0; n < kMaxSources; ++n) {
            const std::string source = file.Text(section, SourceKey(n).c_str(), "");
            if (source.empty())
                break;
            s.sourceList += source + ";";
        }
    }

    longitude = file.Float("LOCATION", "Longitude", 0);
    latitude = file.Float("LOCATION", "Latitude", 0);
    altitude = file.Float("LOCATION", "Altitude", 0);
    country = file.Text("LOCATION", "Country", "");
    station = file.Text("LOCATION", "Station", "");
    timezone = file.Int("LOCATION", "Timezone", 0);

    deviceType = file.Int("DIRECTX", "DeviceType", 1);
    multiSampleType = file.Int("DIRECTX", "MultiSampleType", 0);
    maxPoints = file.Int("DIRECTX", "MaxPoints", 500);
    dxWidth = file.Int("DIRECTX", "DXWidth", 900);
    dxHeight = file.Int("DIRECTX", "DXHeight", 800);
    interpolation = file.Int("DIRECTX", "Interpolation", 0);

    ftpLogin = file.Text("FTP", "Login", "");
    ftpPassword = UnscramblePassword(file.Text("FTP", "Password", ""), passwordKey);
    ftpServer = file.Text("FTP", "Server", "");
    // Layout 1 stored this flag under another key name.
    forceRestartOnError =
        file.Int("FTP", first ? "DisableErrorMessages" : "ForceRestartOnError", 0);
    dynamicConnection = file.Int("FTP", "DynamicConnection", 0);
    if (!first) {
        activeMode = file.Int("FTP", "ActiveMode", 0);
        ftpPort = file.Int("FTP", "Port", 21);
    }
    exportsAtStartup = file.Int("FTP", "ExportsAtStartup", 0);
    realTimeAtStartup = file.Int("FTP", "RealTimeAtStartup", 0);
    ftpProtocol = file.Text("FTP", "Protocol", "ftp");
    ftpCaFile = file.Text("FTP", "CAFile", "");

    exports.clear();
    // Sections are numbered from 1 and read until the first one without a Type key, so a gap in
    // the numbering drops every later section.
    for (int n = 1; n <= kMaxExports; ++n) {
        const std::string name = ExportSection(n);
        const char* section = name.c_str();
        if (!file.Has(section, "Type"))
            break;
        ExportEntry e;
        e.type = file.Int(section, "Type", 0);
        e.remoteFile = file.Text(section, "RemoteFile", "");
        e.updateInterval = file.Int(section, "UpdateInterval", 30);
        e.range = file.Int(section, "Range", 60);
        e.format = file.Int(section, "Format", 0);
        e.stylesheet = file.Text(section, "Stylesheet", "");
        e.templateFile = file.Text(section, "Template", "");
        // Only later layouts complete bare names and know ProbesToExport; layout-1 paths are taken
        // as they stand.
        if (!first) {
            e.stylesheet = Complete(m_folders.stylesheets, e.stylesheet);
            e.templateFile = Complete(m_folders.templates, e.templateFile);
            e.probesToExport = file.Text(section, "ProbesToExport", "");
        }
        e.localDirectory = file.Text(section, "LocalDirectory", "");
        e.remoteDirectory = file.Text(section, "RemoteDirectory", "");
        // lastRun is not kept in the file; every export starts as never run.
        e.lastRun = 0;
        exports.push_back(std::move(e));
    }

    realTime = ExportEntry{};
    realTime.remoteFile = file.Text("FTP_REALTIME_EXPORT", "RemoteFile", "data.txt");
    realTime.type = file.Int("FTP_REALTIME_EXPORT", "Type", 0);
    realTime.updateInterval = file.Int("FTP_REALTIME_EXPORT", "UpdateInterval", 30);
    realTime.range = file.Int("FTP_REALTIME_EXPORT", "Range", 60);
    realTime.format = file.Int("FTP_REALTIME_EXPORT", "Format", 0);
    const std::string realTimeDefault = m_folders.templates + "realtime-default.txt";
    realTime.templateFile = file.Text("FTP_REALTIME_EXPORT", "Template", realTimeDefault);
    if (!first)
        realTime.templateFile = Complete(m_folders.templates, realTime.templateFile);

    httpAtStartup = file.Int("HTTP", "AtStartup", 0);
    httpPort = file.Int("HTTP", "Port", 80);
    httpAddress = file.Text("HTTP", "Address", "");
    // Out-of-range values are clamped rather than refused, e.g. MaxConnections=0 gives 1 and 10000
    // gives 4096.
    httpMaxConnections = std::clamp(file.Int("HTTP", "MaxConnections", 256), 1, 4096);
    httpMaxConnectionsPerAddress =
        std::clamp(file.Int("HTTP", "MaxConnectionsPerAddress", 16), 1, 4096);
    // A negative size becomes 0; the copy count is held to 0 through 20.
    logMaxSizeKb = std::max(file.Int("GENERAL", "LogMaxSize", 4096), 0);
    logCopies = std::clamp(file.Int("GENERAL", "LogCopies", 2), 0, 20);

    struct Network {
        const char* section;
        NetworkAccount* account;
        const char* host;
    };
    for (const Network& n : {Network{"AWEKAS", &awekas, kAwekasHost},
                             Network{"WUNDERGROUND", &wunderground, kWundergroundHost},
                             Network{"PWSWEATHER", &pwsWeather, kPwsWeatherHost},
                             Network{"PREVIMETEO", &previMeteo, kPreviMeteoHost}}) {
        // PWS Weather exists only in layout 3; for older files the account keeps its current
        // values.
        if (n.account == &pwsWeather && !third)
            continue;
        n.account->username = file.Text(n.section, "Username", "");
        n.account->password = UnscramblePassword(file.Text(n.section, "Password", ""), passwordKey);
        n.account->enabled = file.Int(n.section, "Enabled", 0);
        n.account->host = file.Text(n.section, "Host", n.host);
        // An empty Host key counts as absent, so the account always ends with a host.
        if (n.account->host.empty())
            n.account->host = n.host;
        n.account->caFile = file.Text(n.section, "CAFile", "");
    }
    awekasLanguage = file.Text("AWEKAS", "Language", "en");
    asmerFtp = file.Text("ASMER", "FTP", "");
    asmerActive = file.Int("ASMER", "Active", 0);
    asmer.username = file.Text("ASMER", "Username", "");
    asmer.password = UnscramblePassword(file.Text("ASMER", "Password", ""), passwordKey);
    asmerDirectory = file.Text("ASMER", "Directory", "");
    asmer.enabled = file.Int("ASMER", "Enabled", 0);
    // Read in every layout; WriteSettings writes these sections only when they are in use.
    for (const Network& n :
         {Network{"WINDY", &windy, kWindyHost}, Network{"MQTT", &mqtt, kMqttHost}}) {
        n.account->username = file.Text(n.section, "Username", "");
        n.account->password = UnscramblePassword(file.Text(n.section, "Password", ""), passwordKey);
        n.account->enabled = file.Int(n.section, "Enabled", 0);
        n.account->host = file.Text(n.section, "Host", n.host);
        if (n.account->host.empty())
            n.account->host = n.host;
        n.account->caFile = file.Text(n.section, "CAFile", "");
    }
    mqttTopic = file.Text("MQTT", "Topic", kMqttTopic);
    // An empty topic falls back to the default as well.
    if (mqttTopic.empty())
        mqttTopic = kMqttTopic;
    mqttRetain = file.Int("MQTT", "Retain", 1);

    // A comment missing from the file gets the current default text, the looked-up one if
    // SetDefaultComments has run.
    for (int c = 0; c < kWeatherCodes; ++c)
        conditionComments[c] = file.Text("FORECAST", kCommentKeys[c], DefaultComment(c));
    sunnyLowPressure = file.Float("FORECAST", "SunnyLowPressure", 1026);
    heavyCloudyHighPressure = file.Float("FORECAST", "HeavyCloudyHighPressure", 1013);
    heavyCloudyLowPressure = file.Float("FORECAST", "HeavyCloudyLowPressure", 1000);
    heavyRainHighPressure = file.Float("FORECAST", "HeavyRainHighPressure", 973);
    // Layout 3 only; older files keep the current delta.
    if (third)
        delta = file.Int("FORECAST", "Delta", 12);
    validityTime = static_cast<uint32_t>(file.Int("WEATHER_CONDITIONS", "ValidityTime", 10800));
    // Picture paths are not in the file and are rebuilt from the application folder.
    SetPicturePaths();

    // Layout 1 keeps the calibration in memory as it stood; later layouts start from the probe
    // defaults.
    if (!first)
        ResetCalibration();
    for (int p = 0; p < kProbeCount; ++p) {
        const std::string name = CalibrationSection(p);
        const char* section = name.c_str();
        ProbeCalibration& c = calibration[p];
        // A field changes only when its key is present, so a section holding only "Hi" keeps the
        // default minimum, factor and offset.
        if (file.Has(section, "Used"))
            c.on = file.Int(section, "Used", 0);
        if (file.Has(section, "Slope"))
            c.factor = file.Float(section, "Slope", 1);
        if (file.Has(section, "Intercept"))
            c.offset = file.Float(section, "Intercept", 0);
        if (file.Has(section, "Low"))
            c.minimum = file.Float(section, "Low", 0);
        if (file.Has(section, "Hi"))
            c.maximum = file.Float(section, "Hi", 0);
    }
    if (!first)
        probeFiltering = file.Int("CALIBRATION", "ProbeFiltering", 1);

    if (!first) {
        statsAutoUpdate = file.Int("STATISTICS", "StatsAutoUpdate", 1);
        statsUpdateInterval = file.Int("STATISTICS", "StatsUpdateInterval", 1);
        statsGenerateXML = file.Int("STATISTICS", "StatsGenerateXML", 1);
        statsGenerateNOAA = file.Int("STATISTICS", "StatsGenerateNOAA", 1);
        windyDayThreshold = file.Int("STATISTICS", "WindyDayThreshold", 25);
    }
    // Read in every layout, unlike the other STATISTICS keys.
    solarRadiationThreshold = file.Int("STATISTICS", "SolarRadiationThreshold", 100);
    sunshineDayThreshold = file.Int("STATISTICS", "SunshineDayThreshold", 75);

    if (!first) {
        const char* solar = "CUSTOM_SOLAR_RADIATION";
        customSolar.on = file.Int(solar, "Used", 0);
        customSolar.startTime = static_cast<uint32_t>(file.Int(solar, "StartDate", 0));
        customSolar.referenceProbe = file.Int(solar, "WhiteProbe", 0);
        customSolar.measuringProbe = file.Int(solar, "BlackProbe", 0);
        customSolar.differenceAtFull = file.Float(solar, "DeltaTempMax", 10);
        customSolar.differenceAtZero = file.Float(solar, "DeltaTempMin", 0);
        customSolar.fullRadiation = file.Float(solar, "RadiationMax", 1000);
    }

    // The AWEKAS password may have changed above.
    ComputeAwekasDigest();
}

// The inner break stops after the first match, so a value converted to a code that is itself
// listed as a source (0x10000000 to 0x30000000, say) is not converted again in the same call.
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

// Always returns 1; a missing or unreadable file leaves every member at the layout's fallbacks.
// With allowWrites false no write call is made, and a migrated version is only marked current in
// memory.
int CNBOptions::ReadSettings(bool allowWrites) {
    CIniDocument ini;
    ini.Load(GetSettingsPath());  // a missing or unreadable file reads as all defaults
    const CSettingsReader file(ini);
    // A file without a Version key is taken as the current version and read in layout 3.
    version = file.Text("VERSION", "Version", kProgramVersion);
    newVersionAdvisory = file.Int("VERSION", "NewVersionAdvisory", 0);

    // A migrated file is written in the current layout at once.
    const auto migrate = [&] {
        // Writes with deleteFirst false, so keys this class does not know survive the migration;
        // WriteSettings also sets version to kProgramVersion.
        if (allowWrites) {
            WriteSettings(false);
        } else {
            version = kProgramVersion;
        }
    };
    // Worked thresholds: "2.0.79" gives 2000079 and layout 1, "2.0.80" gives 2000080 and layout 2,
    // "3.0.0" gives 3000000 and layout 3.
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
    // Up to 2.0.250 inclusive, whether read as layout 1 or 2, the export ranges are converted and
    // the file written again.
    if (number <= 2000250) {
        ConvertExportRanges();
        migrate();
    }

    // 0 becomes 1 (show the advisory at the next start), and anything
    // becomes 0 again while no newer version is announced.
    const int newer = CheckForNewVersion();
    const CIniFile single(GetSettingsPath(), 0600);
    // Traced: stored 0 with a newer version gives 1; stored 0 with none writes 1 and then 0;
    // stored 1 with none gives 0; stored 1 with a newer version stays 1.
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

// Returns false without writing when deleteFirst is false and the existing file cannot be read;
// otherwise returns the result of saving with mode 0600. With deleteFirst the document starts
// empty, so keys this class does not write are dropped.
bool CNBOptions::WriteSettings(bool deleteFirst) {
    CIniDocument ini;
    // Without "delete first" the keys the writer does not own are kept, so a
    // file that exists but cannot be read is not replaced.
    if (!deleteFirst && ini.Load(GetSettingsPath()) == CIniDocument::LoadResult::kUnreadable) {
        ComputeAwekasDigest();
        return false;
    }
    CSettingsWriter file(ini);

    // Every write stamps the running version, so the next ReadSettings reads the file in the
    // current layout.
    version = kProgramVersion;
    file.Text("VERSION", "Version", version);
    if (!newVersionAddress.empty())
        file.Text("VERSION", "NewVersionAddress", newVersionAddress);
    else
        ini.DeleteKey("VERSION", "NewVersionAddress");
    if (!downloadAddress.empty())
        file.Text("VERSION", "DownloadAddress", downloadAddress);
    else
        ini.DeleteKey("VERSION", "DownloadAddress");

    file.Int("GENERAL", "MultipleInstances", multipleInstances);
    file.Int("GENERAL", "Minimize", minimize);
    file.Int("GENERAL", "AutoUpdateTime", autoUpdateTime);
    file.Int("GENERAL", "MsnDisplay", msnDisplay);
    file.Int("GENERAL", "Confirm", confirm);
    file.Text("GENERAL", "Stylesheet", stylesheet);
    file.Text("GENERAL", "StylesheetEditor", stylesheetEditor);
    file.Int("GENERAL", "Units", units);
    file.Int("GENERAL", "UseConventionForWC", useConventionForWC);
    file.Int("GENERAL", "UseConventionForHI", useConventionForHI);
    file.Text("GENERAL", "DateLanguage", dateLanguage);
    file.Text("GENERAL", "DefaultNotifier", defaultNotifier);
    for (const auto& [key, address] :
         {std::pair{"HelpAddress", &helpAddress}, std::pair{"ForumAddress", &forumAddress}}) {
        if (!address->empty())
            file.Text("GENERAL", key, *address);
        else
            ini.DeleteKey("GENERAL", key);
    }
    // The built-in key is never written; a file without PasswordKey unscrambles with it.
    if (passwordKey != DefaultPasswordKey())
        file.Text("GENERAL", "PasswordKey", passwordKey);
    else
        ini.DeleteKey("GENERAL", "PasswordKey");

    for (int slot = 0; slot < 3; ++slot) {
        // Always the layout-3 section names, whatever layout the file was read from.
        const char* section = kPluginSections[slot][2];
        file.Text(section, "Plugin", plugins[slot].plugin);
        const std::string& list = plugins[slot].sourceList;
        int n = 0;
        // Splits the list at semicolons: "a.dat;b.dat;" writes Source00=a.dat and Source01=b.dat
        // and leaves n at 2. An empty item, as in "a;;b", ends the list there, matching the
        // reader, which stops at the first empty key.
        for (size_t start = 0; start < list.size() && n < kMaxSources; ++n) {
            size_t end = list.find(';', start);
            if (end == std::string::npos)
                end = list.size();
            if (end == start)
                break;
            file.Text(section, SourceKey(n).c_str(), list.substr(start, end - start));
            start = end + 1;
        }
        // Keys of a longer list written before would otherwise come back.
        for (; n < kMaxSources; ++n)
            ini.DeleteKey(section, SourceKey(n));
    }

    file.Float("LOCATION", "Longitude", longitude);
    file.Float("LOCATION", "Latitude", latitude);
    file.Float("LOCATION", "Altitude", altitude);
    file.Int("LOCATION", "Timezone", timezone);
    file.Text("LOCATION", "Country", country);
    file.Text("LOCATION", "Station", station);

    file.Int("DIRECTX", "DeviceType", deviceType);
    file.Int("DIRECTX", "MultiSampleType", multiSampleType);
    file.Int("DIRECTX", "MaxPoints", maxPoints);
    file.Int("DIRECTX", "DXWidth", dxWidth);
    file.Int("DIRECTX", "DXHeight", dxHeight);
    file.Int("DIRECTX", "Interpolation", interpolation);

    file.Int("STATISTICS", "StatsAutoUpdate", statsAutoUpdate);
    file.Int("STATISTICS", "StatsUpdateInterval", statsUpdateInterval);
    file.Int("STATISTICS", "StatsGenerateXML", statsGenerateXML);
    file.Int("STATISTICS", "StatsGenerateNOAA", statsGenerateNOAA);
    file.Int("STATISTICS", "SolarRadiationThreshold", solarRadiationThreshold);
    file.Int("STATISTICS", "SunshineDayThreshold", sunshineDayThreshold);
    file.Int("STATISTICS", "WindyDayThreshold", windyDayThreshold);

    file.Text("FTP", "Login", ftpLogin);
    file.Text("FTP", "Password", ScramblePassword(ftpPassword, passwordKey));
    file.Text("FTP", "Server", ftpServer);
    file.Int("FTP", "ForceRestartOnError", forceRestartOnError);
    file.Int("FTP", "DynamicConnection", dynamicConnection);
    file.Int("FTP", "ActiveMode", activeMode);
    file.Int("FTP", "Port", ftpPort);
    file.Int("FTP", "ExportsAtStartup", exportsAtStartup);
    // "ftp" is the reader's fallback, so it is left out of the file.
    if (!ftpProtocol.empty() && ftpProtocol != "ftp")
        file.Text("FTP", "Protocol", ftpProtocol);
    else
        ini.DeleteKey("FTP", "Protocol");
    if (!ftpCaFile.empty())
        file.Text("FTP", "CAFile", ftpCaFile);
    else
        ini.DeleteKey("FTP", "CAFile");

    // Entry i goes to section i+1, so the reader's count from 1 finds them without gaps.
    for (size_t i = 0; i < exports.size(); ++i) {
        const ExportEntry& e = exports[i];
        const std::string name = ExportSection(static_cast<int>(i) + 1);
        const char* section = name.c_str();
        file.Int(section, "Type", e.type);
        file.Int(section, "Format", e.format);
        file.Int(section, "UpdateInterval", e.updateInterval);
        file.Int(section, "Range", e.range);
        file.Text(section, "RemoteFile", e.remoteFile);
        file.Text(section, "Stylesheet", e.stylesheet);
        file.Text(section, "Template", e.templateFile);
        file.Text(section, "LocalDirectory", e.localDirectory);
        file.Text(section, "RemoteDirectory", e.remoteDirectory);
        file.Text(section, "ProbesToExport", e.probesToExport);
    }
    // Sections of removed entries would otherwise come back as entries on the
    // next start.
    for (const std::string& name : ini.SectionNames()) {
        // Names that are not export sections give 0 and are kept; with 3 entries, "FTP_EXPORT_4"
        // and higher are deleted.
        if (static_cast<size_t>(ExportNumber(name)) > exports.size())
            ini.DeleteSection(name);
    }

    file.Int("FTP", "RealTimeAtStartup", realTimeAtStartup);
    file.Int("FTP_REALTIME_EXPORT", "Type", realTime.type);
    file.Int("FTP_REALTIME_EXPORT", "Format", realTime.format);
    file.Int("FTP_REALTIME_EXPORT", "UpdateInterval", realTime.updateInterval);
    file.Int("FTP_REALTIME_EXPORT", "Range", realTime.range);
    file.Text("FTP_REALTIME_EXPORT", "RemoteFile", realTime.remoteFile);
    file.Text("FTP_REALTIME_EXPORT", "Template", realTime.templateFile);

    file.Int("HTTP", "AtStartup", httpAtStartup);
    file.Int("HTTP", "Port", httpPort);
    if (!httpAddress.empty())
        file.Text("HTTP", "Address", httpAddress);
    else
        ini.DeleteKey("HTTP", "Address");
    // A value equal to the reader's fallback is removed rather than written, so the file keeps
    // only changed limits.
    const auto unlessDefault = [&](const char* section, const char* key, int value, int fallback) {
        if (value != fallback)
            file.Int(section, key, value);
        else
            ini.DeleteKey(section, key);
    };
    unlessDefault("HTTP", "MaxConnections", httpMaxConnections, 256);
    unlessDefault("HTTP", "MaxConnectionsPerAddress", httpMaxConnectionsPerAddress, 16);
    unlessDefault("GENERAL", "LogMaxSize", logMaxSizeKb, 4096);
    unlessDefault("GENERAL", "LogCopies", logCopies, 2);

    // The server keys of an HTTP network, present only when not the defaults.
    const auto serverKeys = [&](const char* section, const NetworkAccount& account,
                                const char* defaultHost) {
        // An empty host and the default host both leave no Host key, and the reader then falls
        // back to the default.
        if (!account.host.empty() && account.host != defaultHost)
            file.Text(section, "Host", account.host);
        else
            ini.DeleteKey(section, "Host");
        if (!account.caFile.empty())
            file.Text(section, "CAFile", account.caFile);
        else
            ini.DeleteKey(section, "CAFile");
    };
    file.Text("AWEKAS", "Username", awekas.username);
    file.Text("AWEKAS", "Password", ScramblePassword(awekas.password, passwordKey));
    file.Int("AWEKAS", "Enabled", awekas.enabled);
    file.Text("AWEKAS", "Language", awekasLanguage);
    serverKeys("AWEKAS", awekas, kAwekasHost);
    struct Network {
        const char* section;
        const NetworkAccount* account;
        const char* host;
    };
    for (const Network& n : {Network{"WUNDERGROUND", &wunderground, kWundergroundHost},
                             Network{"PWSWEATHER", &pwsWeather, kPwsWeatherHost},
                             Network{"PREVIMETEO", &previMeteo, kPreviMeteoHost}}) {
        file.Text(n.section, "Username", n.account->username);
        file.Text(n.section, "Password", ScramblePassword(n.account->password, passwordKey));
        file.Int(n.section, "Enabled", n.account->enabled);
        serverKeys(n.section, *n.account, n.host);
    }
    file.Text("ASMER", "FTP", asmerFtp);
    file.Int("ASMER", "Active", asmerActive);
    file.Text("ASMER", "Username", asmer.username);
    file.Text("ASMER", "Password", ScramblePassword(asmer.password, passwordKey));
    file.Text("ASMER", "Directory", asmerDirectory);
    file.Int("ASMER", "Enabled", asmer.enabled);
    // The sections beyond the original file, only when in use.
    const auto inUse = [](const NetworkAccount& a, const char* defaultHost) {
        return a.enabled != 0 || !a.username.empty() || !a.password.empty() ||
               !a.caFile.empty() || (!a.host.empty() && a.host != defaultHost);
    };
    for (const Network& n :
         {Network{"WINDY", &windy, kWindyHost}, Network{"MQTT", &mqtt, kMqttHost}}) {
        // The MQTT section is also kept when only the topic or the retain flag differs from its
        // default.
        const bool mqttSet = n.account == &mqtt && (mqttTopic != kMqttTopic || mqttRetain != 1);
        if (!inUse(*n.account, n.host) && !mqttSet) {
            ini.DeleteSection(n.section);
            continue;
        }
        file.Text(n.section, "Username", n.account->username);
        file.Text(n.section, "Password", ScramblePassword(n.account->password, passwordKey));
        file.Int(n.section, "Enabled", n.account->enabled);
        serverKeys(n.section, *n.account, n.host);
    }
    // Topic and Retain go only into a section the loop kept; otherwise they are dropped with it
    // and read back as defaults.
    if (ini.HasSection("MQTT")) {
        file.Text("MQTT", "Topic", mqttTopic);
        file.Int("MQTT", "Retain", mqttRetain);
    }

    for (int c = 0; c < kWeatherCodes; ++c)
        file.Text("FORECAST", kCommentKeys[c], conditionComments[c]);
    file.Float("FORECAST", "SunnyLowPressure", sunnyLowPressure);
    file.Float("FORECAST", "HeavyCloudyHighPressure", heavyCloudyHighPressure);
    file.Float("FORECAST", "HeavyCloudyLowPressure", heavyCloudyLowPressure);
    file.Float("FORECAST", "HeavyRainHighPressure", heavyRainHighPressure);
    file.Int("FORECAST", "Delta", delta);
    file.Int("WEATHER_CONDITIONS", "ValidityTime", static_cast<int>(validityTime));

    for (int p = 0; p < kProbeCount; ++p) {
        const std::string name = CalibrationSection(p);
        const char* section = name.c_str();
        const ProbeCalibration& c = calibration[p];
        file.Int(section, "Used", c.on);
        file.Float(section, "Slope", c.factor);
        file.Float(section, "Intercept", c.offset);
        file.Float(section, "Low", c.minimum);
        file.Float(section, "Hi", c.maximum);
    }
    file.Int("CALIBRATION", "ProbeFiltering", probeFiltering);

    const char* solar = "CUSTOM_SOLAR_RADIATION";
    file.Int(solar, "Used", customSolar.on);
    file.Int(solar, "StartDate", static_cast<int>(customSolar.startTime));
    file.Int(solar, "WhiteProbe", customSolar.referenceProbe);
    file.Int(solar, "BlackProbe", customSolar.measuringProbe);
    file.Float(solar, "DeltaTempMax", customSolar.differenceAtFull);
    file.Float(solar, "DeltaTempMin", customSolar.differenceAtZero);
    file.Float(solar, "RadiationMax", customSolar.fullRadiation);

    // Refreshed here as on the early-return path, so the digest matches the password just written.
    ComputeAwekasDigest();
    return ini.Save(GetSettingsPath(), 0600);
}
