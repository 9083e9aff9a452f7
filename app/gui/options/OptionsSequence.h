// The options command of the main window. Before the dialog: the FTP
// exports, the HTTP server and the weather network uploads stop if they run
// (they read the settings the dialog changes), and so do the statistics and
// status-line timers. A confirmed dialog then hands every setting the core
// holds to all its contexts, through the render job. Confirmed or not, the
// services that ran start again with the settings of now, the timers too,
// and the active graph tab is drawn again.
//
// The real-time export keeps running: a plugin loaded or unloaded by the
// plugins page waits in the core for the export's read to end.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class CMainWindow;
class COptionsDialog;

class COptionsSequence : public QObject {
    Q_OBJECT

  public:
    // Opens the dialog (window-modal) and returns; the sequence ends when
    // the dialog closes, and deletes itself then. Nothing happens while a
    // dialog of a sequence is open already.
    static COptionsSequence* Run(CMainWindow& window);
    COptionsDialog* Dialog() const;

  signals:
    // The services and timers are back and, after a confirmation, the core
    // has the new settings.
    void Finished(bool confirmed);

  private:
    explicit COptionsSequence(CMainWindow& window);
    void Begin();
    void OnClosed(int result);
    void SendSettings();
    void Restore(bool confirmed);

    CMainWindow& m_window;
    QPointer<COptionsDialog> m_dialog;
    std::vector<int> m_stopped;  // service commands to start again
    bool m_statusLineRan = false;
};
