/*
 * Picks a font whose characters all take the same width by measuring glyph advances rather than
 * trusting font flags. The desktop's fixed font is tried first, then a short list of common
 * monospaced families. A family is tried only if installed, and it takes the desktop font's size.
 */
#include "FixedFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace gui {

bool IsMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiii"));
    const qreal wide = metrics.horizontalAdvance(QStringLiteral("WWWW"));
    // Four narrow, four wide and four digit glyphs must advance equally, and a zero advance
    // rejects the face.
    return narrow > 0 && qFuzzyCompare(narrow, wide) &&
           qFuzzyCompare(narrow, metrics.horizontalAdvance(QStringLiteral("0000")));
}

QFont FixedFont() {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (IsMonospaced(system))
        return system;
    const QStringList families = QFontDatabase::families();
    for (const char* name :
         {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono", "Courier New"}) {
        const QString family = QString::fromLatin1(name);
        if (!families.contains(family, Qt::CaseInsensitive))
            continue;
        QFont font(family);
        font.setPointSizeF(system.pointSizeF());
        font.setStyleHint(QFont::TypeWriter);
        if (IsMonospaced(font))
            return font;
    }
    return system;
}

}  // namespace gui
