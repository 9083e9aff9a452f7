// The window shown while the program starts: the program's icon and name on
// a calm background, and a line that says which step of the start runs.
#pragma once

#include <QElapsedTimer>
#include <QSplashScreen>
#include <QStringList>

class CSplashWindow : public QSplashScreen {
    Q_OBJECT

  public:
    CSplashWindow();

    // Shows the window if it is not shown yet, then `text` as the step that
    // runs, painted at once (the start keeps the event loop busy).
    void ShowStep(const QString& text);
    // Every step shown, in order.
    const QStringList& Steps() const { return m_steps; }
    // Time since the first step was shown.
    qint64 ShownMilliseconds() const { return m_shown.isValid() ? m_shown.elapsed() : 0; }
    // Of that, the time spent showing and painting the steps.
    qint64 PaintingMilliseconds() const { return m_paintingNs / 1000000; }

    // The picture behind the step line, at the screen's pixel ratio.
    static QPixmap Picture(qreal pixelRatio);

  protected:
    void drawContents(QPainter* painter) override;

  private:
    QStringList m_steps;
    QElapsedTimer m_shown;
    qint64 m_paintingNs = 0;
};
