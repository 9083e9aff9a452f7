#include "NimbuloApp.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContextCommands.h"
#include "GraphCommands.h"
#include "IniFile.h"
#include "SettingsFileCheck.h"
#include "StatsCommands.h"
#include "StatsDataFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCoreLibrary = "libnbcore.so";
constexpr const char* kSettingsFile = "config.cfg";

// Splash texts of the start, shown in the log of a program without windows.
constexpr int kTextTabs = 400;
constexpr int kTextReadingSettings = 401;
constexpr int kTextRenderer = 403;
constexpr int kTextContexts = 404;
constexpr int kTextReady = 409;
constexpr int kTextNewVersion = 28;
constexpr int kTextOtherInstance = 800;
constexpr int kTextNoRenderer = 807;

std::string SystemError(int number) {
    return std::strerror(number);
}

}  // namespace

CNimbuloApp::CNimbuloApp(CUserMessages& messages) : m_messages(messages) {}

CNimbuloApp::~CNimbuloApp() {
    ExitInstance();
}

bool CNimbuloApp::Fail(StartFailure failure, const std::string& message) {
    m_failure = failure;
    Log(kTraceError, message);
    m_messages.Show(CUserMessages::kError, message);
    ExitInstance();
    return false;
}

void CNimbuloApp::Log(int type, const std::string& text) {
    TraceMessage(&m_mainLog, type, 1, "%s", text.c_str());
}

std::string CNimbuloApp::FindPlugin(const std::string& fileName) const {
    std::string name = fileName;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0)
        name = name.substr(0, name.size() - 4) + ".so";
    if (name.find('/') != std::string::npos)
        return name;  // a path of its own
    return m_paths.FindLibrary("Plugins/" + name);
}

int CNimbuloApp::GetContextId(int kind) const {
    switch (kind) {
        case kContextPlain: return m_commonContext;
        case kContextStatistics: return m_statsContext;
        case kContextGraphic: return m_graphicContext;
        case kContextString: return m_stringContext;
        default: return -1;
    }
}

// The home must exist and take files; the logs and the FTP synchronisation
// logs get their folders. The core and the plugins find the home through
// NIMBULO_HOME (their own settings files live in its "Plugins" folder).
bool CNimbuloApp::PrepareHome() {
    std::error_code ec;
    fs::create_directories(m_paths.home, ec);
    if (ec || access(m_paths.home.c_str(), W_OK | X_OK) != 0) {
        const std::string reason = ec ? ec.message() : SystemError(errno);
        return Fail(StartFailure::kHome,
                    "The application folder " + m_paths.home + " cannot be written (" + reason +
                        "). Give Nimbulo a folder it can write to with --home DIR or "
                        "NIMBULO_HOME, or give its user write access to this one.");
    }
    for (const char* folder : {"Logs", "Sync", "Plugins"})
        fs::create_directories(m_paths.InHome(folder), ec);
    setenv("NIMBULO_HOME", m_paths.home.c_str(), 1);
    return true;
}

// The home's own copies of the stylesheets and templates, from the shipped
// ones: the settings then name files the user can edit.
void CNimbuloApp::SeedHome() {
    const SeedReport report = ::SeedHome(m_paths);
    for (const std::string& name : report.copied)
        Log(kTraceInformation, "Copied the shipped " + name + " into " + m_paths.home);
    for (const std::string& name : report.updated)
        Log(kTraceInformation, "Replaced " + m_paths.InHome(name) +
                                   " (unchanged since it was copied) by the newer shipped file");
    for (const std::string& error : report.errors)
        Log(kTraceWarning, "Copying the shipped files into the home: " + error);
}

bool CNimbuloApp::CheckSettingsFile() {
    const std::string path = m_paths.InHome(kSettingsFile);
    const SettingsFileState state = InspectSettingsFile(path);
    if (state.refused)
        return Fail(StartFailure::kSettings, state.problem);
    m_firstRun = state.missing;
    m_garbageLines = state.garbageLines;
    if (state.missing)
        Log(kTraceWarning, path + " does not exist: every setting takes its default.");
    if (state.empty)
        Log(kTraceWarning, path + " is empty: every setting takes its default.");
    if (state.garbageLines > 0) {
        Log(kTraceWarning, path + ": " + std::to_string(state.garbageLines) +
                               " line(s) are not settings and are skipped (the first is line " +
                               std::to_string(state.firstGarbageLine) + ").");
    }
    if (state.readOnly) {
        Log(kTraceWarning,
            path + " cannot be written: settings changed by the program will not be saved.");
    }
    return true;
}

bool CNimbuloApp::InitInstance(const CommandLine& line, const StartMode& mode) {
    m_failure = StartFailure::kNone;
    m_exited = false;
    m_paths = ResolveAppPaths(line.home, mode.programFolder);
    m_allowWrites = mode.allowSettingsWrite;
    if (!PrepareHome())
        return false;

    // The logs, on "Logs/Nimbulo.log" and "Logs/NimbuloRT.log" of the home.
    m_mainLog.Open(line.traceLevel, m_paths.InHome("Logs/Nimbulo.log"));
    m_mainLog.SetTiming(line.timingLevel, m_paths.InHome("Logs/NimbuloRT.log"));
    // Each station plugin writes into its slot's own log, at the main log's
    // level ("Logs/Plugin1.log" ...), so that what a plugin says is kept.
    for (int slot = 0; slot < 3; ++slot)
        m_pluginLogs[slot].Open(line.traceLevel,
                                m_paths.InHome("Logs/Plugin" + std::to_string(slot + 1) + ".log"));
    Log(kTraceInformation, "Application folder " + m_paths.home + " (from " +
                               DescribeHomeChoice(m_paths.homeChoice) + "); libraries in " +
                               m_paths.shipped + ", data files in " + m_paths.data);
    if (m_allowWrites)
        SeedHome();

    Log(kTraceInformation, "Langage resources loading");
    const std::string stringsPath = m_paths.Find(kStringsFileName);
    if (!m_strings.Load(stringsPath)) {
        return Fail(StartFailure::kStrings,
                    std::string(kStringsFileName) + " is missing.\nLooked for " + stringsPath +
                        ": reinstall Nimbulo, or copy the file into " + m_paths.home + ".");
    }

    // The default comments of the weather conditions are texts of the strings
    // file.
    CNBOptions::SetDefaultComments([strings = m_strings](int id) { return strings.Get(id); });
    if (!CheckSettingsFile())
        return false;
    Log(kTraceInformation, m_strings.Get(kTextReadingSettings));
    CNBOptions::Folders folders;
    folders.app = m_paths.home;
    folders.stylesheets = m_paths.FindFolder("Stylesheets");
    folders.templates = m_paths.FindFolder("Templates");
    m_options = std::make_unique<CNBOptions>(folders);
    m_options->ReadSettings(mode.allowSettingsWrite);
    // Every log file is bounded: the logs opened from here on take the
    // settings' bound, the ones already open take it now.
    const uint64_t logBytes = static_cast<uint64_t>(m_options->logMaxSizeKb) * 1024u;
    CTraceLog::SetDefaultRotation(logBytes, m_options->logCopies);
    m_mainLog.SetRotation(logBytes, m_options->logCopies);
    for (CTraceLog& log : m_pluginLogs)
        log.SetRotation(logBytes, m_options->logCopies);
    // The condition pictures ship with the program; a home may have its own.
    const std::string forecastFolder = m_paths.FindFolder("Forecast");
    for (std::string& picture : m_options->conditionPictures)
        picture = forecastFolder + picture.substr(picture.rfind('/') + 1);

    if (mode.takeInstanceLock && m_options->multipleInstances == 0) {
        std::string error;
        if (!m_instanceLock.Acquire(m_paths.home, &error)) {
            return Fail(StartFailure::kOtherInstance,
                        error.empty() ? m_strings.Get(kTextOtherInstance)
                                      : "Cannot take the application folder's lock: " + error);
        }
    }

    if (mode.onStep) {
        mode.onStep(kTextReadingSettings);
        mode.onStep(kTextTabs);
    }

    // The core library, by file name.
    const std::string corePath = m_paths.FindLibrary(kCoreLibrary);
    if (!m_core.Bind(corePath, &m_mainLog)) {
        switch (m_core.GetFailure()) {
            case CCoreBinding::Failure::kEntryPoints:
                return Fail(StartFailure::kCoreEntry,
                            "Unable to get exported functions address in " +
                                std::string(kCoreLibrary) + ".");
            case CCoreBinding::Failure::kNoCore:
                return Fail(StartFailure::kCoreCreate, "Core interface is not instantiate.");
            default:
                return Fail(
                    StartFailure::kCoreLoad,
                    "Unable to load " + std::string(kCoreLibrary) +
                        " library.\nError code: " + std::to_string(m_core.GetLoadErrorNumber()) +
                        "\n" + m_core.GetLoadError() + "\nReinstall Nimbulo.");
        }
    }
    CCoreInterface* core = m_core.Get();
    core->SetLocale(kLocaleTime, m_options->dateLanguage.c_str());
    if (mode.onStep)
        mode.onStep(kTextRenderer);

    Log(kTraceInformation, m_strings.Get(kTextRenderer));
    StartRasterizer(mode);
    if (!m_rasterizerReady)
        return Fail(StartFailure::kRasterizer, m_strings.Get(kTextNoRenderer));

    Log(kTraceInformation, m_strings.Get(kTextContexts));
    if (mode.onStep)
        mode.onStep(kTextContexts);
    BuildContexts();

    // The desktop program (the one with a present target) shows the advisory
    // in a window of its own once its main window is up.
    if (m_options->newVersionAdvisory == 1 && mode.allowSettingsWrite &&
        mode.presentTarget == nullptr) {
        Log(kTraceInformation, m_strings.Format(kTextNewVersion, {m_options->latestVersion}));
        m_messages.Show(CUserMessages::kInformation,
                        m_strings.Format(kTextNewVersion, {m_options->latestVersion}));
        m_options->newVersionAdvisory = 2;
        CIniFile(m_options->GetSettingsPath(), 0600)
            .WriteString("VERSION", "NewVersionAdvisory", "2");
    }
    Log(kTraceInformation, m_strings.Get(kTextReady));
    return true;
}

// The renderer with the configured device; when that fails, once more in
// software without antialiasing, which is then stored in the settings.
void CNimbuloApp::StartRasterizer(const StartMode& mode) {
    CCoreInterface* core = m_core.Get();
    CNBOptions& o = *m_options;
    try {
        core->InitD3DGraph(mode.presentTarget, o.deviceType, o.multiSampleType, o.dxWidth,
                           o.dxHeight);
        m_rasterizerReady = true;
        return;
    } catch (const CCoreException& e) {
        Log(kTraceWarning, std::string("The graph renderer did not start with device type ") +
                               std::to_string(o.deviceType) + ": " + e.GetMessage() +
                               "; trying the software device.");
    }
    try {
        core->InitD3DGraph(mode.presentTarget, 3, 0, o.dxWidth, o.dxHeight);
        m_rasterizerReady = true;
        o.deviceType = 3;
        o.multiSampleType = 0;
        if (mode.allowSettingsWrite)
            o.WriteSettings(false);
    } catch (const CCoreException& e) {
        Log(kTraceError, std::string("The graph renderer did not start: ") + e.GetMessage());
    }
}

// Every call of the start is named in the log at the core's own verbosity,
// so that a log at level 10 shows the program's calls among the core's.
void CNimbuloApp::Control(int id, int command, const void* value) {
    TraceMessage(&m_mainLog, kTraceInformation, kTraceVerbose, "Core call: Control (%d, %d)", id,
                 command);
    m_core.Get()->Control(id, command, 0, const_cast<void*>(value));
}

int CNimbuloApp::Clone(int source, int kind) {
    const int id = m_core.Get()->CloneContext(source, kind);
    TraceMessage(&m_mainLog, kTraceInformation, kTraceVerbose,
                 "Core call: CloneContext (%d, %d) = %d", source, kind, id);
    return id;
}

// The contexts of the program and the settings they receive, in the order
// the core expects them: the common context first, the others cloned from
// it, the statistics context linked to every one of them.
void CNimbuloApp::BuildContexts() {
    CCoreInterface* core = m_core.Get();
    CNBOptions& o = *m_options;
    m_commonContext = core->AllocateContext(kContextPlain);
    TraceMessage(&m_mainLog, kTraceInformation, kTraceVerbose,
                 "Core call: AllocateContext (%d) = %d", kContextPlain, m_commonContext);
    const int common = m_commonContext;
    Control(common, kCmdHumidexRestricted, &o.useConventionForHI);
    Control(common, kCmdWindChillRestricted, &o.useConventionForWC);
    Control(common, kCmdWeatherSetup, o.GetForecastBlock());
    Control(common, kCmdCalibration, o.GetCalibrationBlock());
    Control(common, kCmdRangeFilter, &o.probeFiltering);
    Control(common, kCmdSolarEstimate, o.GetSolarBlock());
    static const int kSlots[3] = {kSource0, kSource1, kSource2};
    for (int slot = 0; slot < 3; ++slot) {
        const PluginSlot& plugin = o.plugins[slot];
        if (plugin.plugin.empty())
            continue;
        const std::string path = FindPlugin(plugin.plugin);
        TraceMessage(&m_mainLog, kTraceInformation, kTraceVerbose,
                     "Core call: LoadPlugin (0x%04x, %s)", kSlots[slot], path.c_str());
        if (core->LoadPlugin(kSlots[slot], path.c_str(), &m_pluginLogs[slot]) == 0) {
            Log(kTraceError, "The station plugin " + path + " of PLUGIN_" +
                                 std::to_string(slot + 1) +
                                 " could not be loaded (the lines above say why); its slot "
                                 "stays free. Check the Plugin key of that section.");
        }
        Control(common, kCmdSource | kSlots[slot], plugin.sourceList.c_str());
    }
    Control(common, kCmdVariationWindow, &m_variationPeriod);
    Control(common, kCmdAltitude, &o.altitude);
    Control(common, kCmdLongitude, &o.longitude);
    Control(common, kCmdLatitude, &o.latitude);
    Control(common, kCmdTimeZone, &o.timezone);
    Control(common, kCmdUnits, &o.units);
    const std::string moonFolder = m_paths.FindFolder("MoonPhases");
    Control(common, kCmdMoonImageFolder, moonFolder.c_str());
    Control(common, kCmdCountry, o.country.c_str());
    Control(common, kCmdStation, o.station.c_str());

    m_stringContext = Clone(common, kContextString);
    m_graphicContext = Clone(common, kContextGraphic);
    Control(m_graphicContext, kGraphPointLimit, &o.maxPoints);
    Control(m_graphicContext, kGraphStylesheet, o.stylesheet.c_str());
    Control(m_graphicContext, kGraphSmoothing, &o.interpolation);
    m_statsContext = Clone(common, kContextStatistics);
    m_statsGraphicContext = Clone(m_graphicContext, kContextGraphic);
    Control(m_statsContext, kStatsDatabaseFolder, m_paths.home.c_str());
    const std::string statsFolder = GetStatisticsFolder();
    Control(m_statsContext, kStatsOutputFolder, statsFolder.c_str());
    Control(m_statsContext, kStatsGraphicContext, &m_statsGraphicContext);
    Control(m_statsContext, kStatsFilesSwitch, &o.statsGenerateXML);
    Control(m_statsContext, kStatsNoaaSwitch, &o.statsGenerateNOAA);
    // The statistics pages refer to the stylesheets at the top of their
    // folder: give them the shipped ones the home does not have.
    if (m_allowWrites) {
        std::vector<std::string> errors;
        stats::InstallStatisticsDataFiles(m_paths.data + "Statistics", statsFolder, &errors);
        for (const std::string& error : errors)
            Log(kTraceWarning, error);
    }
    try {
        TraceMessage(&m_mainLog, kTraceInformation, kTraceVerbose, "Core call: Process (%d, %d)",
                     m_statsContext, kStatsLoad);
        core->Process(m_statsContext, kStatsLoad, 0);
    } catch (const CCoreException& e) {
        Log(kTraceInformation, std::string("No statistics database loaded: ") + e.GetMessage());
    }
    Control(kBroadcastContext, kCmdSolarThreshold, &o.solarRadiationThreshold);
    Control(kBroadcastContext, kCmdSunshinePercent, &o.sunshineDayThreshold);
    Control(kBroadcastContext, kCmdWindyThreshold, &o.windyDayThreshold);
    Control(common, kCmdStatsContext, &m_statsContext);
    Control(m_graphicContext, kCmdStatsContext, &m_statsContext);
    Control(m_stringContext, kCmdStatsContext, &m_statsContext);
}

void CNimbuloApp::ExitInstance() {
    if (m_exited)
        return;
    m_exited = true;
    if (CCoreInterface* core = m_core.Get()) {
        for (int* id : {&m_commonContext, &m_stringContext, &m_graphicContext, &m_statsContext,
                        &m_statsGraphicContext}) {
            try {
                if (*id >= 0)
                    core->FreeContext(*id);
            } catch (const CCoreException& e) {
                m_messages.Show(CUserMessages::kError, e.GetMessage());
            }
            *id = -1;
        }
        for (int slot : {kSource0, kSource1, kSource2}) {
            try {
                if (core->IsPluginLoaded(slot))
                    core->UnloadPlugin(slot);
            } catch (const CCoreException& e) {
                m_messages.Show(CUserMessages::kError, e.GetMessage());
            }
        }
    }
    m_core.Release();
    m_instanceLock.Release();
    m_mainLog.DumpTiming();
    m_mainLog.Close();
    for (CTraceLog& log : m_pluginLogs)
        log.Close();
}
