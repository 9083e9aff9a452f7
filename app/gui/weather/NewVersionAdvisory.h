// The new-version advisory: once a newer version of Nimbulo has been
// announced at the revision address (`VERSION` `NewVersionAddress`), the next
// start says so, with a button that opens the download address
// (`VERSION` `DownloadAddress`, where "{0}" stands for the new version; no
// button when it is empty). Shown once: the state becomes 2.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class CNimbuloApp;
class QPushButton;

class CNewVersionAdvisoryDlg : public QDialog {
    Q_OBJECT

  public:
    CNewVersionAdvisoryDlg(const QString& latestVersion, const QString& downloadAddress,
                           QWidget* parent = nullptr);

    // The address the download button opens; empty when there is none.
    QUrl DownloadUrl() const { return m_url; }
    QPushButton* DownloadButton() const { return m_download; }

  private:
    QUrl m_url;
    QPushButton* m_download;
};

// Shows the advisory (not waiting for it) when `NewVersionAdvisory` is 1 and
// writes 2 to config.cfg; true when shown.
bool ShowNewVersionAdvisory(CNimbuloApp& app, QWidget* parent);
