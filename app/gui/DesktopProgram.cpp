#include "DesktopProgram.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include "GuiMessages.h"
#include "GuiText.h"
#include "Icons.h"
#include "MainWindow.h"
#include "NimbuloApp.h"
#include "SplashWindow.h"

namespace {

// SIGTERM and SIGINT close the program as its window would, without asking:
// the handler only writes a byte that the event loop reads.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool DesktopAvailable() {
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

void PrepareDesktopApplication() {
    QApplication::setApplicationName(QStringLiteral("Nimbulo"));
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    QApplication::setDesktopFileName(QStringLiteral("nimbulo"));
    QApplication::setQuitOnLastWindowClosed(false);
    gui::PrepareIconTheme();
    QApplication::setWindowIcon(gui::AppIcon());
}

int RunDesktopProgram(int argc, char** argv, const CommandLine& line) {
    QApplication application(argc, argv);
    PrepareDesktopApplication();
    CGuiMessages messages;
    CNimbuloApp app(messages);
    CMainPresentTarget presentTarget;
    // The start window, from the first step after the settings are read
    // until the main window shows; a message hides it.
    CSplashWindow splash;
    messages.SetCover(&splash);
    const auto step = [&splash](int text) { splash.ShowStep(gui::Text(text, "")); };
    CNimbuloApp::StartMode mode;
    mode.presentTarget = &presentTarget;
    mode.onStep = [&app, &step](int text) {
        // The strings are loaded by the first step.
        gui::SetStrings(&app.GetStrings());
        step(text);
    };
    if (!app.InitInstance(line, mode)) {
        gui::SetStrings(nullptr);
        return static_cast<int>(app.GetStartFailure()) + 10;
    }
    gui::SetStrings(&app.GetStrings());

    int status = 0;
    {
        CMainWindow window(app, presentTarget);
        messages.SetParent(&window);
        if (pipe(g_signalPipe) == 0) {
            auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
            QObject::connect(notifier, &QSocketNotifier::activated, &window,
                             [&window] { window.CloseNow(); });
            std::signal(SIGTERM, OnStopSignal);
            std::signal(SIGINT, OnStopSignal);
        }
        window.SetStartSteps(step);
        window.Start();
        splash.close();
        if (splash.Steps().size() > 0)
            TraceMessage(&app.GetMainLog(), kTraceInformation, 1,
                         "The start window was shown for %lld ms (%lld ms of it drawing it)",
                         static_cast<long long>(splash.ShownMilliseconds()),
                         static_cast<long long>(splash.PaintingMilliseconds()));
        messages.SetCover(nullptr);
        status = QApplication::exec();
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        messages.SetParent(nullptr);
    }
    gui::SetStrings(nullptr);
    app.ExitInstance();
    return status;
}
