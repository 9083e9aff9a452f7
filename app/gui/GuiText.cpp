#include "GuiText.h"

#include <QStringList>

#include <vector>

#include "UiStrings.h"

namespace gui {

namespace {

const CUiStrings* g_strings = nullptr;

}  // namespace

void SetStrings(const CUiStrings* strings) {
    g_strings = strings;
}

QString Text(int id, const char* fallback) {
    if (g_strings != nullptr && g_strings->Has(id))
        return QString::fromStdString(g_strings->Get(id));
    return QString::fromUtf8(fallback);
}

QString Format(int id, const char* fallback, std::initializer_list<QString> arguments) {
    // One pass, so that an argument holding "{1}" stays as it is.
    const QString text = Text(id, fallback);
    const std::vector<QString> values(arguments);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), i);
        if (text[i] == QLatin1Char('{') && close > i + 1) {
            bool ok = false;
            const int n = text.mid(i + 1, close - i - 1).toInt(&ok);
            if (ok && n >= 0 && static_cast<size_t>(n) < values.size()) {
                out += values[static_cast<size_t>(n)];
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString Caption(int id, const char* fallback) {
    return Text(id, fallback).section(QLatin1Char('\n'), 0, 0);
}

QString Tip(int id, const char* fallback) {
    const QString text = Text(id, fallback);
    const QString tip = text.section(QLatin1Char('\n'), 1, 1);
    return tip.isEmpty() ? QString(text).remove(QLatin1Char('&')) : tip;
}

QString WithoutMnemonic(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 >= caption.size())
                break;
            ++i;  // "&&" is a plain "&", "&X" is X
        }
        out += caption[i];
    }
    return out;
}

QString Title(int id, const char* fallback) {
    QString title = WithoutMnemonic(Caption(id, fallback)).trimmed();
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    else if (title.endsWith(QLatin1String("...")))
        title.chop(3);
    return title.trimmed();
}

}  // namespace gui
