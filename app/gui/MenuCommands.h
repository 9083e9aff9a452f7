// The commands of the File, Tools and Help menus that reach outside the
// graph: opening a stylesheet in a new tab, the user guide shipped with the
// program, the help and forum addresses of the settings (their items are
// hidden while the address is empty), and the field programs a station
// owner may put into the home as "Fieldtool" and "Fieldtool2" (their items
// are disabled while no such program is there).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

class CGraphTab;
class CNimbuloApp;
class QAction;
class QMenu;
class QWidget;

class CMenuCommands : public QObject {
    Q_OBJECT

  public:
    enum Command : int {
        kOpen = 57601,
        kUserGuide = 32850,
        kHelpAddress = 32851,
        kForumAddress = 32852,
        kFieldtool = 32861,
        kFieldtool2 = 32862,
    };
    // Opens a new graph tab with that title.
    using NewTabFunction = std::function<CGraphTab*(const QString& title)>;

    CMenuCommands(CNimbuloApp& app, NewTabFunction newTab, QWidget* window);

    // The actions by command (all of the above).
    const std::map<int, QAction*>& Actions() const { return m_actions; }
    // Adds the help items to `help` before `before` (or at its end).
    void AddHelpItems(QMenu* help, QAction* before);
    // Adds the field programs to `tools`.
    void AddToolItems(QMenu* tools);
    // Shows, hides, enables and disables the items as the settings and the
    // home now are (the menus call it before they open).
    void Refresh();
    // Runs `command`; false when it is not one of these.
    bool Run(int command);

    // The stylesheet `path` in a new tab titled with its name.
    CGraphTab* OpenStylesheet(const QString& path);

    // The shipped user guide (the home's copy first); empty when missing.
    QString UserGuidePath() const;
    // The field program of `command` in the home when it is an executable
    // file; empty otherwise.
    QString FieldToolPath(int command) const;

    // How addresses are opened and programs started: the desktop's handler
    // and a detached process unless set (tests record them).
    void SetUrlOpener(std::function<bool(const QUrl&)> open) { m_openUrl = std::move(open); }
    void SetProgramStarter(
        std::function<bool(const QString& program, const QString& folder)> start) {
        m_startProgram = std::move(start);
    }

  private:
    QString Address(int command) const;
    void Open(const QUrl& url, const QString& what);

    CNimbuloApp& m_app;
    NewTabFunction m_newTab;
    QWidget* m_window;
    std::map<int, QAction*> m_actions;
    std::function<bool(const QUrl&)> m_openUrl;
    std::function<bool(const QString&, const QString&)> m_startProgram;
};
