#include "MenuCommands.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include "GraphTab.h"
#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"

namespace {

// The user guide among the shipped data files.
constexpr const char* kUserGuideFile = "UserGuide.html";

}  // namespace

CMenuCommands::CMenuCommands(CNimbuloApp& app, NewTabFunction newTab, QWidget* window)
    : QObject(window), m_app(app), m_newTab(std::move(newTab)), m_window(window) {
    struct Entry {
        int command;
        const char* icon;
        const char* text;
        QKeySequence keys;
    };
    const Entry entries[] = {
        {kOpen, "document-open", "&Open Stylesheet…\nOpen a stylesheet in a new graph tab",
         QKeySequence::Open},
        {kUserGuide, "help-contents", "&User Guide\nRead the guide that comes with Nimbulo",
         QKeySequence::HelpContents},
        {kHelpAddress,
         "help-browser",
         "Help on the &Web\nOpen the help page set in the settings",
         {}},
        {kForumAddress, "system-users", "&Forum\nOpen the forum set in the settings", {}},
        {kFieldtool,
         "applications-utilities",
         "&Fieldtool\nStart the Fieldtool program of the application folder",
         {}},
        {kFieldtool2,
         "applications-utilities",
         "Fieldtool&2\nStart the Fieldtool2 program of the application folder",
         {}},
    };
    for (const Entry& e : entries) {
        auto* action = new QAction(gui::ThemeIcon(QString::fromLatin1(e.icon)),
                                   gui::Caption(e.command, e.text), this);
        action->setToolTip(gui::Tip(e.command, e.text));
        action->setStatusTip(gui::Tip(e.command, e.text));
        if (!e.keys.isEmpty())
            action->setShortcut(e.keys);
        const int command = e.command;
        connect(action, &QAction::triggered, this, [this, command] { Run(command); });
        m_actions[command] = action;
    }
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_startProgram = [](const QString& program, const QString& folder) {
        return QProcess::startDetached(program, {}, folder);
    };
    Refresh();
}

void CMenuCommands::AddHelpItems(QMenu* help, QAction* before) {
    help->insertActions(before,
                        {m_actions[kUserGuide], m_actions[kHelpAddress], m_actions[kForumAddress]});
    help->insertSeparator(before);
    connect(help, &QMenu::aboutToShow, this, &CMenuCommands::Refresh);
}

void CMenuCommands::AddToolItems(QMenu* tools) {
    tools->addActions({m_actions[kFieldtool], m_actions[kFieldtool2]});
    connect(tools, &QMenu::aboutToShow, this, &CMenuCommands::Refresh);
}

QString CMenuCommands::Address(int command) const {
    const CNBOptions& o = m_app.GetOptions();
    return gui::FromStd(command == kHelpAddress ? o.helpAddress : o.forumAddress).trimmed();
}

QString CMenuCommands::UserGuidePath() const {
    const QString path = gui::FromStd(m_app.GetPaths().Find(kUserGuideFile));
    return QFileInfo(path).isFile() ? path : QString();
}

QString CMenuCommands::FieldToolPath(int command) const {
    const QString path =
        gui::FromStd(m_app.GetPaths().InHome(command == kFieldtool ? "Fieldtool" : "Fieldtool2"));
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable() ? path : QString();
}

void CMenuCommands::Refresh() {
    m_actions[kUserGuide]->setEnabled(!UserGuidePath().isEmpty());
    for (int command : {kHelpAddress, kForumAddress})
        m_actions[command]->setVisible(!Address(command).isEmpty());
    for (int command : {kFieldtool, kFieldtool2})
        m_actions[command]->setEnabled(!FieldToolPath(command).isEmpty());
}

void CMenuCommands::Open(const QUrl& url, const QString& what) {
    if (!url.isValid() || !m_openUrl(url)) {
        m_app.GetMessages().Show(
            CUserMessages::kError,
            gui::Format(6401, "Nimbulo could not open {0}: no program of this desktop opens it.",
                        {what})
                .toStdString());
    }
}

bool CMenuCommands::Run(int command) {
    switch (command) {
        case kOpen: {
            const QString folder = gui::FromStd(m_app.GetOptions().GetFolders().stylesheets);
            const QString path = QFileDialog::getOpenFileName(
                m_window, gui::Text(6025, "Choose a Stylesheet"), folder,
                gui::Text(6026, "Stylesheet (*.xml);;All Files (*)"));
            if (!path.isEmpty())
                OpenStylesheet(path);
            return true;
        }
        case kUserGuide: {
            const QString path = UserGuidePath();
            if (!path.isEmpty())
                Open(QUrl::fromLocalFile(path), path);
            return true;
        }
        case kHelpAddress:
        case kForumAddress: {
            const QString address = Address(command);
            if (!address.isEmpty())
                Open(QUrl::fromUserInput(address), address);
            return true;
        }
        case kFieldtool:
        case kFieldtool2: {
            const QString program = FieldToolPath(command);
            if (program.isEmpty())
                return true;
            if (!m_startProgram(program, gui::FromStd(m_app.GetPaths().home))) {
                m_app.GetMessages().Show(
                    CUserMessages::kError,
                    gui::Format(6402,
                                "Nimbulo could not start {0}. Check that it is a program "
                                "this computer can run.",
                                {program})
                        .toStdString());
            }
            return true;
        }
        default: return false;
    }
}

CGraphTab* CMenuCommands::OpenStylesheet(const QString& path) {
    CGraphTab* tab = m_newTab(QFileInfo(path).completeBaseName());
    if (tab != nullptr)
        tab->ShowStylesheet(path);
    return tab;
}
