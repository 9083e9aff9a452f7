#include "PaneView.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

void CPresentBuffer::Present(const uint32_t* pixels, int width, int height, int stride, int x,
                             int y) {
    if (pixels == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    std::function<void()> repaint;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const int needWidth = std::max(m_picture.width(), x + width);
        const int needHeight = std::max(m_picture.height(), y + height);
        if (m_picture.width() < needWidth || m_picture.height() < needHeight) {
            QImage grown(needWidth, needHeight, QImage::Format_RGB32);
            grown.fill(Qt::white);
            if (!m_picture.isNull()) {
                QPainter painter(&grown);
                painter.drawImage(0, 0, m_picture);
            }
            m_picture = grown;
        }
        for (int row = 0; row < height; ++row) {
            const auto* source = reinterpret_cast<const unsigned char*>(pixels) +
                                 static_cast<size_t>(row) * static_cast<size_t>(stride);
            std::memcpy(m_picture.scanLine(y + row) + 4 * static_cast<size_t>(x), source,
                        4 * static_cast<size_t>(width));
        }
        ++m_presents;
        repaint = m_repaint;
    }
    if (repaint)
        repaint();
}

void CPresentBuffer::Crop(int width, int height) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_picture.isNull() && (m_picture.width() != width || m_picture.height() != height))
        m_picture = m_picture.copy(0, 0, width, height);
}

QImage CPresentBuffer::Picture() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_picture;
}

void CPresentBuffer::SetRepaintHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_repaint = std::move(hook);
}

int CPresentBuffer::PresentCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_presents;
}

// The widget inside the scroll area: white, with the picture at the margin.
class CPaneCanvas : public QWidget {
  public:
    explicit CPaneCanvas(CPaneView* view) : QWidget(view), m_view(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        const QImage picture = m_view->m_buffer->Picture();
        if (!picture.isNull() && m_view->m_width > 0) {
            painter.drawImage(CPaneView::kMargin, CPaneView::kMargin, picture);
        } else if (!m_view->m_placeholder.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(m_view->viewport()->rect(), Qt::AlignCenter, m_view->m_placeholder);
        }
    }

  private:
    CPaneView* m_view;
};

CPaneView::CPaneView(QWidget* parent)
    : QScrollArea(parent),
      m_buffer(std::make_shared<CPresentBuffer>()),
      m_canvas(new CPaneCanvas(this)) {
    setWidget(m_canvas);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Base);
    QPointer<CPaneCanvas> canvas(m_canvas);
    m_buffer->SetRepaintHook([canvas] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [canvas] {
                if (canvas)
                    canvas->update();
            },
            Qt::QueuedConnection);
    });
}

CPaneView::~CPaneView() {
    m_buffer->SetRepaintHook({});
}

void CPaneView::SetImageSize(int width, int height) {
    m_width = width;
    m_height = height;
    m_buffer->Crop(width, height);
    if (width > 0 && height > 0)
        m_canvas->resize(width + 2 * kMargin, height + 2 * kMargin);
    else
        m_canvas->resize(viewport()->size());
    m_canvas->update();
}

void CPaneView::SetPlaceholder(const QString& text) {
    m_placeholder = text;
    if (m_width == 0)
        m_canvas->resize(viewport()->size());
    m_canvas->update();
}

// The wheel moves the content by 20 pixels a notch: vertically when it is
// taller than the window, else horizontally when it is wider.
void CPaneView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    QScrollBar* bar = m_canvas->height() > viewport()->height() ? verticalScrollBar()
                      : m_canvas->width() > viewport()->width() ? horizontalScrollBar()
                                                                : nullptr;
    if (bar != nullptr)
        bar->setValue(std::clamp(bar->value() - steps * 20, bar->minimum(), bar->maximum()));
    event->accept();
}
