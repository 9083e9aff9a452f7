#include "PrintGraph.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "GuiText.h"

namespace gui {

namespace {

// A wide graph is offered on a page turned sideways; the dialogs may change it.
void SuggestOrientation(QPrinter& printer, const QImage& picture) {
    printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
}

}  // namespace

QRect PrintedRect(const QSize& picture, const QRect& printable) {
    if (picture.isEmpty() || printable.isEmpty())
        return {};
    const double marginX = printable.width() * 0.05;
    const double marginY = printable.height() * 0.05;
    const double areaWidth = printable.width() - 2 * marginX;
    const double areaHeight = printable.height() - 2 * marginY;
    const double scale = std::min(areaWidth / picture.width(), areaHeight / picture.height());
    const double width = picture.width() * scale;
    const double height = picture.height() * scale;
    const double left = printable.x() + marginX + (areaWidth - width) / 2;
    const double top = printable.y() + marginY + (areaHeight - height) / 2;
    return QRect(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                 std::max(1, static_cast<int>(std::lround(width))),
                 std::max(1, static_cast<int>(std::lround(height))));
}

void PaintPrintedPage(QPainter& painter, const QImage& picture) {
    const QRect target = PrintedRect(picture.size(), painter.viewport());
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

bool ChoosePrinterWithDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool PrintPicture(const QImage& picture, const QString& title, const PrinterChooser& choose,
                  QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    SuggestOrientation(printer, picture);
    if (!(choose ? choose(printer, parent) : ChoosePrinterWithDialog(printer, parent)))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PaintPrintedPage(painter, picture);
    return painter.end();
}

QPrintPreviewDialog* PreviewPicture(const QImage& picture, const QString& title, QWidget* parent) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(title);
    SuggestOrientation(*printer, picture);
    auto* dialog = new QPrintPreviewDialog(printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(gui::Format(6406, "Print Preview of {0}", {title}));
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [picture](QPrinter* target) {
                         QPainter painter(target);
                         PaintPrintedPage(painter, picture);
                     });
    dialog->resize(900, 760);
    dialog->open();
    return dialog;
}

}  // namespace gui
