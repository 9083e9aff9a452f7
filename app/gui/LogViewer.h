// The log viewer: the last lines of one of the eight trace-log channels,
// chosen from a list and followed while the window is open.
#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QTimer;

class CLogViewer : public QDialog {
    Q_OBJECT

  public:
    explicit CLogViewer(QWidget* parent = nullptr);
    void SelectChannel(int number);
    int Channel() const;
    // Reads the chosen channel again (also every second while shown).
    void Refresh();
    QString Text() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QComboBox* m_channels;
    QPlainTextEdit* m_text;
    QTimer* m_poll;
    int m_shownChannel = -1;  // the channel whose text is shown
    std::string m_shown;
};
