/*
 * Shows a single dialog telling the user that a newer version is available, with a download button
 * when the configured address yields a valid URL. ShowNewVersionAdvisory decides from the options'
 * state whether to show the dialog. It opens the dialog without waiting and records, in memory and
 * in the settings file, that it was shown.
 */
#include "weather/NewVersionAdvisory.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "GuiText.h"
#include "Icons.h"
#include "IniFile.h"
#include "NimbuloApp.h"
#include "TraceLog.h"

CNewVersionAdvisoryDlg::CNewVersionAdvisoryDlg(const QString& latestVersion,
                                               const QString& downloadAddress, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(gui::Text(6368, "A New Version of Nimbulo"));
    QString address = downloadAddress.trimmed();
    // Every "{0}" in the address becomes the version, so "releases/{0}" with "3.1" gives
    // "releases/3.1".
    address.replace(QStringLiteral("{0}"), latestVersion);
    m_url = QUrl::fromUserInput(address);
    // An empty or invalid address leaves m_url empty, which hides the download button below.
    if (!m_url.isValid() || address.isEmpty())
        m_url.clear();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(gui::AppIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    top->addSpacing(12);
    auto* text = new QLabel(
        gui::Format(28,
                    "Nimbulo {0} is available. Your version is older: install the new one from "
                    "your distribution or the project's site.",
                    {latestVersion}),
        this);
    text->setObjectName(QStringLiteral("advisory"));
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    top->addWidget(text, 1);
    layout->addLayout(top);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_download = buttons->addButton(gui::Text(6369, "&Download…"), QDialogButtonBox::ActionRole);
    m_download->setIcon(gui::ThemeIcon(QStringLiteral("folder-download")));
    m_download->setToolTip(m_url.toString());
    m_download->setVisible(!m_url.isEmpty());
    connect(m_download, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(m_url); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool ShowNewVersionAdvisory(CNimbuloApp& app, QWidget* parent) {
    CNBOptions& o = app.GetOptions();
    // Only state 1 shows the advisory; any other value returns false and shows nothing.
    if (o.newVersionAdvisory != 1)
        return false;
    auto* dialog = new CNewVersionAdvisoryDlg(QString::fromStdString(o.latestVersion),
                                              QString::fromStdString(o.downloadAddress), parent);
    // open() returns at once, and the dialog deletes itself when closed, so no pointer to it is
    // kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Shown: it does not come back at the next start.
    o.newVersionAdvisory = 2;
    if (!CIniFile(o.GetSettingsPath(), 0600).WriteString("VERSION", "NewVersionAdvisory", "2"))
        TraceMessage(&app.GetMainLog(), kTraceError, 1,
                     "The advisory's state could not be written to %s",
                     o.GetSettingsPath().c_str());
    return true;
}
