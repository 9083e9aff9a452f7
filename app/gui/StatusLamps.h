// The status bar's parts beside the message: the transfer progress with its
// percentage and the three indicator lamps (HTTP server running, HTTP
// request being served, real-time export transferring).
#pragma once

#include <QColor>
#include <QLabel>

class QProgressBar;

class CLamp : public QLabel {
    Q_OBJECT

  public:
    CLamp(const QColor& color, const QString& tip, QWidget* parent = nullptr);
    void SetOn(bool on);
    bool IsOn() const { return m_on; }

  private:
    QColor m_color;
    bool m_on = false;
};

class CTransferProgress : public QWidget {
    Q_OBJECT

  public:
    explicit CTransferProgress(QWidget* parent = nullptr);
    // A percentage, limited to 0..100.
    void SetPercent(int percent);
    int Percent() const;
    QString PercentText() const;

  private:
    QProgressBar* m_bar;
    QLabel* m_percent;
};
