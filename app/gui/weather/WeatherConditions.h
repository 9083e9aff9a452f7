// The weather the user declares by hand: the "Weather Conditions" menu of the
// main window with its fourteen commands and check marks, the comment dialog,
// the journal reports.csv in the home, and the calls that hand a declaration
// to every context of the core (through the render job: the window's thread
// never waits for the core). The core reports a declared condition instead of
// the computed one for four hours; "Automatic" goes back to the computed one.
// Nothing of this is saved: every start is automatic.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <ctime>
#include <map>
#include <string>

#include "ContextCommands.h"

class CNimbuloApp;
class CRenderJob;
class QAction;
class QActionGroup;
class QMenu;
class QPlainTextEdit;

namespace weather {

// The override commands: 33100 .. 33112 declare a condition, 33113 goes back
// to the computed one.
constexpr int kFirstCommand = 33100;
constexpr int kAutomaticCommand = 33113;

// The condition code of an override command; -1 for any other command.
int CodeOfCommand(int command);
// The override command of a condition code (0 .. 13); -1 outside.
int CommandOfCode(int code);
// The condition's name as the user reads it ("Fog").
QString ConditionName(int code);

// The comment as one journal field: every line break (CR LF, a lone LF or a
// lone CR) becomes one space.
std::string OneLine(const std::string& comment);
// The journal line of a declaration: the local time formatted with "%c", a
// tab, the comment on one line, CR LF.
std::string JournalLine(std::time_t when, const std::string& comment);
// Appends `line` to the journal at `path`, creating it if missing: one
// write() on a descriptor opened for appending only, so that the file is
// never rewritten and a crash loses at most this line. False with the
// reason in `error` when it cannot be opened or written whole.
bool AppendToJournal(const std::string& path, const std::string& line, std::string* error);

}  // namespace weather

// The comment of a declared condition. It starts from the condition's
// comment in the settings; what the user types is not stored there. OK
// writes the journal line; when that fails the message is shown and the
// dialog stays open.
class CWeatherConditionsDlg : public QDialog {
    Q_OBJECT

  public:
    CWeatherConditionsDlg(CNimbuloApp& app, int code, QWidget* parent = nullptr);

    int Code() const { return m_code; }
    QString Comment() const;
    QPlainTextEdit* Editor() const { return m_comment; }
    // The moment OK was confirmed (0 before).
    std::time_t ConfirmedAt() const { return m_confirmedAt; }

    void accept() override;

  private:
    CNimbuloApp& m_app;
    int m_code;
    QPlainTextEdit* m_comment;
    std::time_t m_confirmedAt = 0;
};

class CWeatherConditions : public QObject {
    Q_OBJECT

  public:
    // `window` parents the menu and the dialog.
    CWeatherConditions(CNimbuloApp& app, CRenderJob& job, QWidget* window);

    QMenu* Menu() const { return m_menu; }
    // The fourteen commands' actions, by command.
    const std::map<int, QAction*>& Actions() const { return m_actions; }
    // Runs an override command: 33113 at once, the others after their
    // dialog (opened window-modal; OK or Cancel applies the code).
    void Run(int command);

    int ManualCode() const { return m_code; }
    bool IsAutomatic() const { return m_automatic; }
    // The comment dialog while it is open, else null.
    CWeatherConditionsDlg* Dialog() const { return m_dialog; }

  signals:
    // The core has the declaration (or refused it: the error was shown).
    void Applied(int code);

  private:
    void Apply(int code, const std::string& comment, std::time_t time);
    void UpdateChecks();

    CNimbuloApp& m_app;
    CRenderJob& m_job;
    QWidget* m_window;
    QMenu* m_menu;
    QActionGroup* m_group;
    std::map<int, QAction*> m_actions;
    QPointer<CWeatherConditionsDlg> m_dialog;
    int m_code = kUnknownWeather;
    bool m_automatic = true;
};
