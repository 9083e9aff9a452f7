// The task-bar notifier: a frameless picture that slides out of the edge of
// the screen where the desktop's panel is, stays, and slides back; a click
// on it starts the way back at once.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

class CNotifier : public QWidget {
    Q_OBJECT

  public:
    enum class Edge { kBottom, kTop, kLeft, kRight };

    explicit CNotifier(QWidget* parent = nullptr);

    // Shows `picture`: appearing over `appearMs`, visible `stayMs`,
    // disappearing over `disappearMs`.
    void Show(const QImage& picture, int appearMs, int stayMs, int disappearMs);
    void Disappear();
    QImage Picture() const { return m_picture; }
    // The edge the notifier slides from: where the available area of the
    // screen leaves room for a panel, the bottom when there is none.
    static Edge PanelEdge(const QRect& screen, const QRect& available);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QPoint Outside() const;
    QPoint Inside() const;

    QImage m_picture;
    QPropertyAnimation* m_slide;
    QTimer m_stay;
    int m_disappearMs = 500;
    bool m_leaving = false;
};
