#include "SelfCheck.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ContextCommands.h"
#include "IniDocument.h"
#include "NimbuloApp.h"
#include "PathCheck.h"


namespace {

// Collects the start's messages instead of printing them as they come.
class CCollectedMessages : public CUserMessages {
  public:
    void Show(Severity severity, const std::string& text) override {
        if (severity == kError)
            errors.push_back(text);
    }
    std::vector<std::string> errors;
};

// A setting's text as a report line shows it: a damaged value of thousands
// of characters is cut, so that the line stays readable.
std::string Shortened(const std::string& text) {
    constexpr size_t kShown = 120;
    if (text.size() <= kShown)
        return text;
    return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string LocalTimeText(uint32_t time) {
    const time_t t = time;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

class CReport {
  public:
    void Good(const std::string& text) { std::printf("  ok       %s\n", text.c_str()); }
    void Problem(const std::string& text) {
        std::printf("  PROBLEM  %s\n", text.c_str());
        ++m_problems;
    }
    void Note(const std::string& text) { std::printf("  note     %s\n", text.c_str()); }
    int Problems() const { return m_problems; }

  private:
    int m_problems = 0;
};

// Every source of a slot's list exists (a folder is given as FOLDER/*.*).
void CheckSources(CReport& report, int slot, const std::string& list) {
    const std::string section = "PLUGIN_" + std::to_string(slot + 1);
    if (list.empty()) {
        report.Problem(section + " has no source: set " + section +
                       " Source00 to the station's archive folder followed by /*.* "
                       "(for example /home/me/station/*.*).");
        return;
    }
    size_t begin = 0;
    for (size_t end; (end = list.find(';', begin)) != std::string::npos; begin = end + 1) {
        std::string source = list.substr(begin, end - begin);
        if (source.empty())
            break;
        if (source.rfind("serial:", 0) == 0 || source.rfind("tcp:", 0) == 0 ||
            source.rfind("listen:", 0) == 0)
            continue;  // a console or a listener: its plugin's probe says more
        const bool folder = source.size() > 4 && source.compare(source.size() - 4, 4, "/*.*") == 0;
        const std::string path = folder ? source.substr(0, source.size() - 4) : source;
        const PathProblem problem =
            DescribePathProblem(path, folder ? PathKind::kFolder : PathKind::kFile);
        if (!folder && problem.kind == PathProblem::kWrongKind) {
            report.Problem(section + " source " + Shortened(source) + " is a folder: write it as " +
                           Shortened(path) + "/*.* to read every archive in it.");
        } else if (problem) {
            report.Problem(section + " source " + Shortened(source) + ": " + Shortened(path) + " " +
                           problem.text +
                           ". Correct the Source key of " + section + ".");
        } else {
            report.Good(section + " source " + source);
        }
    }
}

// A console reader plugin (one that exports the console probe) is told not to
// download while the program only checks, then asked whether its console
// answers. Plugins without the probe are left alone.
void CheckConsole(CReport& report, int slot, const std::string& pluginPath,
                  const std::string& list) {
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using HoldFunc = void (*)(int);
    using ProbeFunc = int (*)(const char*, char*, size_t);
    auto hold = reinterpret_cast<HoldFunc>(dlsym(library, "NbConsoleHoldDownloads"));
    auto probe = reinterpret_cast<ProbeFunc>(dlsym(library, "NbConsoleProbe"));
    if (hold != nullptr)
        hold(1);
    if (probe != nullptr) {
        const std::string section = "PLUGIN_" + std::to_string(slot + 1);
        char text[512] = {};
        const int answer = probe(list.c_str(), text, sizeof text);
        if (answer == 1)
            report.Good(section + " console answers: " + text);
        else if (answer == 0)
            report.Problem(section + " console does not answer: " + std::string(text) +
                           ". Check the serial:DEVICE[:BAUD] or tcp:HOST[:PORT] source of " +
                           section + " and that no other program reads the console.");
        else
            report.Problem(section +
                           " plugin reads a console, but its sources name none: add "
                           "serial:/dev/ttyUSB0 or tcp:HOST before the archive folder.");
    }
    dlclose(library);
}

// Who else may read config.cfg: its passwords are only scrambled, and anyone
// who can read them can unscramble them.
void CheckSettingsPrivacy(CReport& report, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 0777));
    CIniDocument ini;
    if (ini.Load(path) == CIniDocument::LoadResult::kLoaded && ini.HoldsPassword()) {
        report.Problem(path + " holds passwords and other users can read it (mode " + mode +
                       "): make it private with chmod 600 " + path + ".");
    } else {
        report.Note(path + " can be read by other users (mode " + mode +
                    "); it will hold passwords once one is set: chmod 600 " + path +
                    " keeps it private.");
    }
}

// A push receiver plugin (one that exports the push probe) is told not to
// listen while the program only checks, then asked what its source listens
// on, whether the ports can be opened and when the last reading came.
void CheckPush(CReport& report, int slot, const std::string& pluginPath, const std::string& list) {
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using HoldFunc = void (*)(int);
    using ProbeFunc = int (*)(const char*, char*, size_t);
    auto hold = reinterpret_cast<HoldFunc>(dlsym(library, "NbPushHoldListening"));
    auto probe = reinterpret_cast<ProbeFunc>(dlsym(library, "NbPushProbe"));
    if (hold != nullptr)
        hold(1);
    if (probe != nullptr) {
        const std::string section = "PLUGIN_" + std::to_string(slot + 1);
        char text[1024] = {};
        const int answer = probe(list.c_str(), text, sizeof text);
        if (answer == 1)
            report.Good(section + " receiver " + text);
        else if (answer == 0)
            report.Problem(section + " receiver " + std::string(text) +
                           ". Stop the other program on the port or choose another port in "
                           "the listen: source of " +
                           section + ".");
        else
            report.Problem(section +
                           " plugin receives readings, but its sources name nothing to listen "
                           "on: add listen:8080/data/report before the archive folder.");
    }
    dlclose(library);
}

}  // namespace

int SelfCheckCommand(const CommandLine& line) {
    CCollectedMessages messages;
    CNimbuloApp app(messages);
    CNimbuloApp::StartMode mode;
    mode.takeInstanceLock = false;
    mode.allowSettingsWrite = false;
    CommandLine quiet = line;
    std::printf("Checking Nimbulo's application folder\n");
    if (!app.InitInstance(quiet, mode)) {
        CReport report;
        for (const std::string& error : messages.errors)
            report.Problem(error);
        std::printf("Nimbulo cannot start: fix the problem above.\n");
        return 1;
    }
    CReport report;
    const AppPaths& paths = app.GetPaths();
    CNBOptions& options = app.GetOptions();
    report.Good("application folder " + paths.home + " (writable; from " +
                DescribeHomeChoice(paths.homeChoice) + ")");
    report.Good("program files in " + paths.shipped +
                (paths.data == paths.shipped ? "" : " and " + paths.data));
    if (app.IsFirstRun()) {
        report.Problem("there is no config.cfg in " + paths.home +
                       ": every setting takes its default. Create it (a first --headless run "
                       "writes one when it closes) and set at least [PLUGIN_1] Source00.");
    } else {
        report.Good("settings read from " + paths.InHome("config.cfg"));
    }
    if (!app.IsFirstRun())
        CheckSettingsPrivacy(report, options.GetSettingsPath());
    if (app.GetSettingsGarbageLines() > 0)
        report.Note(std::to_string(app.GetSettingsGarbageLines()) +
                    " line(s) of config.cfg are not settings and are skipped");

    CCoreInterface* core = app.GetCore();
    static const int kSlots[3] = {kSource0, kSource1, kSource2};
    bool anyPlugin = false;
    for (int slot = 0; slot < 3; ++slot) {
        const PluginSlot& plugin = options.plugins[slot];
        if (plugin.plugin.empty())
            continue;
        anyPlugin = true;
        const std::string path = app.FindPlugin(plugin.plugin);
        const std::string section = "PLUGIN_" + std::to_string(slot + 1);
        if (core->IsPluginLoaded(kSlots[slot])) {
            report.Good(section + " plugin " + path);
        } else if (const PathProblem problem = DescribePathProblem(path, PathKind::kFile)) {
            report.Problem(section + " plugin " + Shortened(plugin.plugin) + ": " +
                           Shortened(path) + " " + problem.text + ". Set " + section +
                           " Plugin to a file of the Plugins folder (WlkReader.so).");
        } else {
            report.Problem(section + " plugin " + path +
                           " is not a Nimbulo station plugin (Logs/Nimbulo.log says why). Set " +
                           section + " Plugin to WlkReader.so.");
        }
        CheckSources(report, slot, plugin.sourceList);
        if (core->IsPluginLoaded(kSlots[slot])) {
            CheckConsole(report, slot, path, plugin.sourceList);
            CheckPush(report, slot, path, plugin.sourceList);
        }
    }
    if (!anyPlugin)
        report.Problem("no station plugin is set: set [PLUGIN_1] Plugin=WlkReader.so.");

    SourceRange range{0, 0};
    std::string rangeError;
    try {
        core->Inquire(app.GetContextId(kContextPlain), kCmdSourceRange | kSourceAll, 0, &range);
    } catch (const CCoreException& e) {
        // A plugin's failure (an empty archive folder, say) passes through.
        rangeError = e.GetMessage();
    }
    if (!rangeError.empty()) {
        report.Problem("the sources cannot be read: " + rangeError);
    } else if (range.first == 0 || range.last < range.first) {
        report.Problem(
            "the sources hold no records: check that the source folders hold the "
            "station's monthly archives (*.wlk).");
    } else {
        report.Good("records from " + LocalTimeText(range.first) + " to " +
                    LocalTimeText(range.last));
        const auto age = std::time(nullptr) - static_cast<time_t>(range.last);
        if (age > 2 * 3600)
            report.Note("the newest record is " + std::to_string(age / 3600) +
                        " hours old: is the station still writing its archives?");
    }
    if (const PathProblem problem = DescribePathProblem(options.stylesheet, PathKind::kFile))
        report.Problem("the stylesheet of new graphs " + Shortened(options.stylesheet) + " " +
                       problem.text + ": correct [GENERAL] Stylesheet.");
    else
        report.Good("stylesheet " + options.stylesheet);
    const std::string database = paths.InHome("Database.bin");
    const PathProblem databaseProblem = DescribePathProblem(database, PathKind::kFile);
    if (!databaseProblem)
        report.Good("statistics database " + database);
    else if (databaseProblem.kind == PathProblem::kMissing)
        report.Note("no statistics database yet: the first --headless run builds it");
    else
        report.Problem("the statistics database " + database + " " + databaseProblem.text + ".");

    if (report.Problems() == 0) {
        std::printf("All is well.\n");
        return 0;
    }
    std::printf("%d problem(s) to fix.\n", report.Problems());
    return 1;
}
