// The window shown while the program starts: the program's icon and name on
// a calm background, and a line that says which step of the start runs.
#pragma once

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

    // The picture behind the step line, at the screen's pixel ratio.
    static QPixmap Picture(qreal pixelRatio);

  protected:
    void drawContents(QPainter* painter) override;

  private:
    QStringList m_steps;
};
