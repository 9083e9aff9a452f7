// Screenshots of the publishing pages and the export entry dialogs, run by
// hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" publishing_shots DIR
// The pages are shown in a plain tab widget of the options dialog's size;
// the website page once per network.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include "DesktopProgram.h"
#include "FtpDataProperty.h"
#include "FtpDirectoryProperty.h"
#include "FtpGraphicProperty.h"
#include "GuiText.h"
#include "PublishingFixture.h"
#include "PublishingPages.h"
#include "UiStrings.h"

namespace {

// Shows the widget and waits 150 ms so it is laid out and painted before grab() renders it, then
// writes DIR/name.png, prints "wrote" or "could not write" with the path, and returns whether the
// save worked.
bool Save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    QTest::qWait(150);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Exit code 2 is kept for a missing folder argument, apart from 1, which means some shot could
    // not be written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: publishing_shots DIR\n");
        return 2;
    }
    PrepareDesktopApplication();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath creates every missing level of the folder, so a nested DIR that does not exist yet
    // works.
    QDir().mkpath(folder);
    // The shipped strings when the build's data folder has them.
    CUiStrings strings;
    // Strings are installed only when a second argument names a file that loads; otherwise
    // gui::Text is still handed the English title from the table below.
    if (argc > 2 && strings.Load(argv[2]))
        gui::SetStrings(&strings);

    SettingsHome home;
    bool ok = true;
    QTabWidget tabs;
    // The size stands for the options dialog, so each page is shot at the size it gets there.
    tabs.resize(720, 560);
    struct Page {
        COptionsPage* (*make)(const OptionsPageContext&, QWidget*);
        int titleId;
        const char* title;
        const char* file;
    };
    // The order matters: tab i is saved under pages[i].file, and the website page must stay fifth
    // because it is later found as tab 4.
    const Page pages[] = {
        {MakeFtpPage, 57, "FTP", "page-ftp"},
        {MakeFtpExportsPage, 61, "FTP exports", "page-ftp-exports"},
        {MakeFtpRealTimePage, 53, "FTP real time", "page-ftp-real-time"},
        {MakeHttpPage, 58, "HTTP", "page-http"},
        {MakeWebsitePage, 97, "Website", "page-website"},
    };
    for (const Page& p : pages) {
        COptionsPage* page = p.make(home.Context(), &tabs);
        page->Load();
        tabs.addTab(page, gui::Text(p.titleId, p.title));
    }
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(i);
        ok &= Save(tabs, folder, QString::fromLatin1(pages[i].file));
    }
    // The network combo on the website page is looked up by its object name; index 0 was already
    // shot as page-website, so the loop starts at 1, and a network shown as "Some Network" at
    // index 1 gives page-website-1-some-network.png.
    auto* network = tabs.widget(4)->findChild<QComboBox*>(QStringLiteral("network"));
    for (int i = 1; i < network->count(); ++i) {
        network->setCurrentIndex(i);
        ok &=
            Save(tabs, folder,
                 QStringLiteral("page-website-") + QString::number(i) + QLatin1Char('-') +
                     network->currentText().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    tabs.hide();

    const CNBOptions::Folders& folders = home.options.GetFolders();
    // The first three export entries of the fixture's options feed the graph, data and directory
    // dialogs in that order.
    CFTPGraphicProperty graph(home.options.exports[0], folders);
    ok &= Save(graph, folder, QStringLiteral("dialog-graph"));
    CFTPDataProperty data(home.options.exports[1], folders);
    ok &= Save(data, folder, QStringLiteral("dialog-data"));
    // A copy of the data entry with its format switched to text gives the dialog's records layout
    // without touching the options.
    ExportEntry records = home.options.exports[1];
    records.format = kDataFormatText;
    CFTPDataProperty recordsDialog(records, folders);
    ok &= Save(recordsDialog, folder, QStringLiteral("dialog-data-records"));
    CFTPDirectoryProperty directory(home.options.exports[2]);
    ok &= Save(directory, folder, QStringLiteral("dialog-folder"));
    // Returns 0 only when every one of the saves worked.
    return ok ? 0 : 1;
}
