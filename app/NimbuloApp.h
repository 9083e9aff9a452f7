// The application object: everything that lives as long as the process —
// the folders, the trace logs, the settings, the binding to the core, the
// station plugins and the five contexts through which the program talks to
// the core. It knows no window: the headless service and the desktop program
// both run on it, and tell it how to show a message.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AppPaths.h"
#include "CommandLine.h"
#include "CoreBinding.h"
#include "InstanceLock.h"
#include "NBOptions.h"
#include "TraceLog.h"
#include "UiStrings.h"

class CPresentTarget;

// Where the application object's messages for the user go: a message box in
// the desktop program, standard error (and the log) in the headless one.
class CUserMessages {
  public:
    enum Severity { kInformation, kWarning, kError };
    virtual ~CUserMessages() = default;
    virtual void Show(Severity severity, const std::string& text) = 0;
};

// Why InitInstance ended the start; each has its own exit status.
enum class StartFailure {
    kNone = 0,
    kHome,           // the application folder cannot be made or written
    kStrings,        // the strings file is missing
    kSettings,       // config.cfg cannot be read or is not a settings file
    kOtherInstance,  // another program runs on this application folder
    kCoreLoad,       // the core library cannot be loaded
    kCoreEntry,      // it lacks its entry points
    kCoreCreate,     // it gave no core object
    kRasterizer,     // the graph renderer cannot start at all
};

class CNimbuloApp {
  public:
    // What a start does beyond binding the core and building the contexts.
    struct StartMode {
        bool takeInstanceLock = true;  // refuse a second program on the home
        // Migration and the renderer fallback may write config.cfg, and the
        // statistics pages' stylesheets are put into the home; false for a
        // run that must change no file (--check).
        bool allowSettingsWrite = true;
        std::string programFolder;  // stands for the program's folder when set
        // The main window's present target, given to the renderer at start.
        CPresentTarget* presentTarget = nullptr;
        // Told the number of the text of each step of the start as it
        // begins (401, 400, 403, 404), for a window that shows progress.
        std::function<void(int text)> onStep;
    };

    explicit CNimbuloApp(CUserMessages& messages);
    ~CNimbuloApp();
    CNimbuloApp(const CNimbuloApp&) = delete;
    CNimbuloApp& operator=(const CNimbuloApp&) = delete;

    // The start sequence up to the running state (no windows, no services).
    // False when the start ended: GetStartFailure says why, and the user
    // has been told what to do.
    bool InitInstance(const CommandLine& line, const StartMode& mode);
    // Frees the contexts, unloads the plugins, releases the core and closes
    // the logs, in that order. Safe to call twice.
    void ExitInstance();

    // The base contexts by kind: 256 common, 512 statistics, 1024 main
    // graphic, 1280 string; -1 for any other kind or before the start.
    int GetContextId(int kind) const;
    int GetStatsGraphicContextId() const { return m_statsGraphicContext; }

    CCoreInterface* GetCore() const { return m_core.Get(); }
    CNBOptions& GetOptions() { return *m_options; }
    CTraceLog& GetMainLog() { return m_mainLog; }
    CTraceLog& GetPluginLog(int slot) { return m_pluginLogs[slot]; }
    const AppPaths& GetPaths() const { return m_paths; }
    const CUiStrings& GetStrings() const { return m_strings; }
    CUserMessages& GetMessages() { return m_messages; }
    StartFailure GetStartFailure() const { return m_failure; }
    bool IsFirstRun() const { return m_firstRun; }
    // The settings file as found at start: lines that are not settings.
    int GetSettingsGarbageLines() const { return m_garbageLines; }

    // Folders handed to the core and to the services (ending with "/").
    std::string GetPluginsFolder() const { return m_paths.InHome("Plugins/"); }
    std::string GetStatisticsFolder() const { return m_paths.InHome("Statistics/"); }
    // A plugin file name resolved in the home's "Plugins" folder first, then
    // in the shipped one; ".dll" names are looked up as ".so".
    std::string FindPlugin(const std::string& fileName) const;

  private:
    bool Fail(StartFailure failure, const std::string& message);
    void SeedHome();
    void Log(int type, const std::string& text);
    bool PrepareHome();
    bool CheckSettingsFile();
    void StartRasterizer(const StartMode& mode);
    void BuildContexts();
    void Control(int id, int command, const void* value);
    int Clone(int source, int kind);

    CUserMessages& m_messages;
    AppPaths m_paths;
    CTraceLog m_mainLog{0};
    CTraceLog m_pluginLogs[3] = {CTraceLog(5), CTraceLog(6), CTraceLog(7)};
    CUiStrings m_strings;
    std::unique_ptr<CNBOptions> m_options;
    CInstanceLock m_instanceLock;
    CCoreBinding m_core;
    bool m_firstRun = false;
    bool m_rasterizerReady = false;
    int m_garbageLines = 0;
    StartFailure m_failure = StartFailure::kNone;
    int m_commonContext = -1;
    int m_graphicContext = -1;
    int m_stringContext = -1;
    int m_statsContext = -1;
    int m_statsGraphicContext = -1;
    int m_variationPeriod = kVariationPeriod;
    bool m_exited = false;
    bool m_allowWrites = true;
};
