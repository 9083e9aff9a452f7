// The graph view of a tab. The core presents into a CPresentBuffer (on the
// render job's thread): the buffer keeps a copy of the picture and tells the
// view to repaint, so that painting and scrolling never call the core, and a
// rendering that ends after its tab was closed writes into a buffer nobody
// shows any more.
#pragma once

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <mutex>

#include "PresentTarget.h"

class CPresentBuffer : public CPresentTarget {
  public:
    // Any thread: copies the rectangle into the picture (grown as needed)
    // and calls the repaint hook.
    void Present(const uint32_t* pixels, int width, int height, int stride, int x, int y) override;
    // Cuts the picture to the rendered image's size.
    void Crop(int width, int height);
    // A shallow copy of the picture (Qt shares the pixels until written).
    QImage Picture() const;
    // Called after every Present, on the presenting thread; empty to stop.
    void SetRepaintHook(std::function<void()> hook);
    int PresentCount() const;

  private:
    mutable std::mutex m_lock;  // guards every member
    QImage m_picture;
    std::function<void()> m_repaint;
    int m_presents = 0;
};

class CPaneCanvas;

class CPaneView : public QScrollArea {
    Q_OBJECT

  public:
    static constexpr int kMargin = 5;

    explicit CPaneView(QWidget* parent = nullptr);
    ~CPaneView() override;

    std::shared_ptr<CPresentBuffer> Buffer() const { return m_buffer; }
    // The size of the rendered image (0 until a rendering succeeded): the
    // scroll range follows it.
    void SetImageSize(int width, int height);
    int ImageWidth() const { return m_width; }
    int ImageHeight() const { return m_height; }
    // What the view shows: the presented pixels.
    QImage Picture() const { return m_buffer->Picture(); }
    // A text shown in place of the picture while there is none.
    void SetPlaceholder(const QString& text);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    friend class CPaneCanvas;
    std::shared_ptr<CPresentBuffer> m_buffer;
    int m_width = 0;
    int m_height = 0;
    QString m_placeholder;
    CPaneCanvas* m_canvas;
};
