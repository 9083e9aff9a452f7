// nimbulo: the program. With a display it opens the desktop program (when this
// build has its windows), otherwise or with --headless it runs the headless
// service; the one-shot commands --check, --set-password and --render do their
// job and exit.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ConsoleMessages.h"
#include "GraphSnapshot.h"
#include "HeadlessService.h"
#include "NBOptions.h"
#include "NimbuloApp.h"
#include "SelfCheck.h"
#include "SetPassword.h"
#ifdef NB_HAVE_GUI
#include "DesktopProgram.h"
#endif

namespace {

int RunHeadless(const CommandLine& line) {
    CConsoleMessages messages;
    CNimbuloApp app(messages);
    if (!app.InitInstance(line, CNimbuloApp::StartMode{}))
        return static_cast<int>(app.GetStartFailure()) + 10;
    if (app.IsFirstRun())
        messages.Show(CUserMessages::kWarning,
                      "no config.cfg in " + app.GetPaths().home +
                          ": running with default settings. Stop the program, set [PLUGIN_1] "
                          "Source00 in config.cfg (written when it closes), then start it again; "
                          "nimbulo --check tells what is missing.");
    std::fprintf(stderr,
                 "nimbulo: running on %s (log: %sLogs/Nimbulo.log); stop with Ctrl-C or SIGTERM\n",
                 app.GetPaths().home.c_str(), app.GetPaths().home.c_str());
    CHeadlessService service(app);
    const int status = service.Run();
    app.ExitInstance();
    return status;
}

int RunRender(const CommandLine& line) {
    CConsoleMessages messages;
    CNimbuloApp app(messages);
    CNimbuloApp::StartMode mode;
    mode.takeInstanceLock = false;
    if (!app.InitInstance(line, mode))
        return static_cast<int>(app.GetStartFailure()) + 10;
    std::string error;
    if (!RenderGraphSnapshot(app, line.renderPath, &error)) {
        messages.Show(CUserMessages::kError, "cannot draw the graph: " + error);
        return 1;
    }
    std::fprintf(stderr, "nimbulo: graph written to %s\n", line.renderPath.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file that reaches the size limit fails its write (which every writer
    // handles) instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(arguments);
    if (line.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("Nimbulo %s\n", kProgramVersion);
        return 0;
    }
    if (!line.errors.empty()) {
        for (const std::string& error : line.errors)
            std::fprintf(stderr, "nimbulo: %s (see nimbulo --help)\n", error.c_str());
        return 2;
    }
    if (!line.setPasswordSection.empty())
        return SetPasswordCommand(ResolveAppPaths(line.home), line.setPasswordSection);
    if (line.check)
        return SelfCheckCommand(line);
    if (!line.renderPath.empty())
        return RunRender(line);
#ifdef NB_HAVE_GUI
    if (!line.headless && DesktopAvailable())
        return RunDesktopProgram(argc, argv, line);
    if (!line.headless)
        std::fprintf(stderr,
                     "nimbulo: no display (neither DISPLAY, WAYLAND_DISPLAY nor "
                     "QT_QPA_PLATFORM is set); running headless.\n");
#else
    if (!line.headless)
        std::fprintf(stderr, "nimbulo: this build has no desktop windows; running headless.\n");
#endif
    // Stop signals wait for the service loop: blocked before any thread exists.
    CHeadlessService::BlockStopSignals();
    return RunHeadless(line);
}
