// Screenshots of the main window's start window, print preview, menus and
// notifier, run by hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" gui_mainwindow_shots DIR
// writes splash.png, print-preview.png, graph.pdf (the printed page),
// file-menu.png, services-menu.png, weather-menu.png, help-menu.png,
// tools-menu.png, rename-dialog.png, notifier-named.png and
// notifier-nameless.png (each notifier also 3 times as large) into DIR.
// With QT_SCALE_FACTOR=2 the same on a high-density screen.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "GuiTestSupport.h"
#include "MenuCommands.h"
#include "PaneView.h"
#include "SplashWindow.h"

namespace {

// Joins the folder and file name, lets QImage pick the format from the file's suffix, and prints
// one "wrote" or "could not write" line per file, so a run by hand shows what was saved; the
// result is folded into the caller's `ok`.
bool Save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    const bool saved = image.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

bool Save(QWidget* widget, const QString& folder, const char* name) {
    // The 300 ms wait lets the event loop lay out and paint the widget before it is grabbed;
    // without it a just-shown menu or dialog can be grabbed blank.
    QTest::qWait(300);
    return Save(widget->grab().toImage(), folder, name);
}

// Matches a top-level menu by its text with every "&" removed, so "&File" matches "File"; the menu
// is popped up, grabbed and hidden again. When no title matches, it prints "no menu" and fails the
// run.
bool SaveMenu(CMainWindow& window, const QString& title, const QString& folder, const char* name) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->menu() == nullptr || action->text().remove(QLatin1Char('&')) != title)
            continue;
        QMenu* menu = action->menu();
        // The menu opens at the global position of its menu-bar item's bottom-left corner, where a
        // user's click would open it.
        menu->popup(window.mapToGlobal(window.menuBar()->actionGeometry(action).bottomLeft()));
        const bool ok = Save(menu, folder, name);
        menu->hide();
        return ok;
    }
    std::printf("no menu %s\n", qPrintable(title));
    return false;
}

// Returns 0 only when the program started and every image was saved; the PDF's existence is only
// printed.
int Shots(const QString& folder) {
    CSplashWindow splash;
    splash.ShowStep(QStringLiteral("Connecting to the station…"));
    bool ok = Save(&splash, folder, "splash.png");
    splash.close();

    StationHome station;
    // The settings give the Help menu a forum address, so its forum item shows in help-menu.png.
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\nForumAddress=https://forum.example.org/\r\n"
        "[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    if (!program.Start()) {
        std::fprintf(stderr, "%s", program.messages.Errors().c_str());
        return 1;
    }
    CMainWindow& window = *program.window;
    // No larger than the screen (at QT_SCALE_FACTOR=2 a 1600 x 1000 screen
    // holds 800 x 500).
    window.resize(
        QSize(1180, 760).boundedTo(window.screen()->availableGeometry().size() - QSize(16, 48)));
    // The waits' results are ignored, so a slow rendering still yields screenshots rather than
    // ending the run.
    window.RunCommand(CMainWindow::kNewTab);
    (void)WaitForRenders(window.ActiveTab(), 1);
    window.RunCommand(33000);
    (void)WaitForRenders(window.ActiveTab(), 2);
    (void)WaitForIdle(window);
    ok &= Save(&window, folder, "main-window.png");
    ok &= SaveMenu(window, QStringLiteral("File"), folder, "file-menu.png");
    ok &= SaveMenu(window, QStringLiteral("Services"), folder, "services-menu.png");
    ok &= SaveMenu(window, QStringLiteral("Weather"), folder, "weather-menu.png");
    ok &= SaveMenu(window, QStringLiteral("Tools"), folder, "tools-menu.png");
    // The rename dialog, grabbed while it waits for its answer.
    QTimer::singleShot(500, [&] {
        // The dialog is the active modal widget at that moment because the command below is still
        // blocked in it.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ok &= Save(dialog->grab().toImage(), folder, "rename-dialog.png");
            dialog->close();
        }
    });
    // The timer must be armed before this call, since the command returns only once the dialog is
    // closed, which the timer does after grabbing it.
    window.RunCommand(CMainWindow::kRenameTab);
    ok &= SaveMenu(window, QStringLiteral("Help"), folder, "help-menu.png");

    const QString pdf = folder + QStringLiteral("/graph.pdf");
    // The chooser accepts without showing a dialog and sends the page to the PDF file.
    window.SetPrinterChooser([pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    window.RunCommand(CMainWindow::kPrint);
    (void)WaitForIdle(window);
    QTest::qWait(300);
    std::printf("%s %s\n", QFile::exists(pdf) ? "wrote" : "could not write", qPrintable(pdf));

    window.RunCommand(CMainWindow::kPrintPreview);
    // The preview is searched for among the top-level widgets for up to 20 s; if none appears, no
    // preview image is written and `ok` keeps its value.
    QPrintPreviewDialog* preview = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((preview = qobject_cast<QPrintPreviewDialog*>(widget)) != nullptr)
                    return true;
            return false;
        },
        20000);
    if (preview != nullptr) {
        ok &= Save(preview, folder, "print-preview.png");
        preview->reject();
    }

    // Each notifier is drawn by the core for kPeriodLast, once with a station name and once with
    // an empty one; the large copy is three times each side, so 200 x 100 becomes 600 x 300.
    for (const auto& [name, large, text] :
         {std::tuple{"notifier-named.png", "notifier-named-x3.png", "Hilltop Farm"},
          std::tuple{"notifier-nameless.png", "notifier-nameless-x3.png", ""}}) {
        const QImage picture = CoreNotifierPicture(program.App(), text, kPeriodLast);
        ok &= Save(picture, folder, name);
        ok &= Save(picture.scaled(picture.size() * 3), folder, large);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without an argument the files go to the current folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    return Shots(folder);
}
