// Printing a graph tab: the bitmap the core renders for the printer, scaled
// to fit the printable area less a 5 % margin on each side, its proportions
// kept, centred; printed through the print dialog or shown in a preview.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace gui {

// Where a picture of `picture` size lands inside `printable`: the area less
// 5 % of its width on the left and right and 5 % of its height at the top
// and bottom, the picture scaled (up or down) to fit it with its aspect
// kept, centred. An empty picture or area gives an empty rectangle.
QRect PrintedRect(const QSize& picture, const QRect& printable);

// Paints `picture` laid out as above on the painter's viewport (the
// printable area of a printer, the whole of an image).
void PaintPrintedPage(QPainter& painter, const QImage& picture);

// Asks where to print; true to print on `printer` as it is then set. The
// program asks with the print dialog; tests set a file.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
bool ChoosePrinterWithDialog(QPrinter& printer, QWidget* parent);

// Prints `picture` on one page once `choose` agreed; the job is named
// `title`. False when nothing was printed (cancelled, or the printer
// cannot be painted on).
bool PrintPicture(const QImage& picture, const QString& title, const PrinterChooser& choose,
                  QWidget* parent);

// The print preview of `picture`, opened window-modal without waiting; it
// owns its printer and deletes itself when closed.
QPrintPreviewDialog* PreviewPicture(const QImage& picture, const QString& title, QWidget* parent);

}  // namespace gui
