// The desktop program's texts: every menu caption, tool tip and message comes
// from the strings file by number. A command's text holds its caption on the
// first line and its tool tip (also the status-bar hint) on the second.
#pragma once

#include <QString>

#include <initializer_list>
#include <string>

class CUiStrings;

namespace gui {

// Set once the strings file is loaded; until then (and for a number the file
// lacks) the built-in English text is used.
void SetStrings(const CUiStrings* strings);

// The whole text of `id`, or `fallback`.
QString Text(int id, const char* fallback);
// The text with "{N}" replaced by the N-th argument.
QString Format(int id, const char* fallback, std::initializer_list<QString> arguments);
// First and second line of a command's text.
QString Caption(int id, const char* fallback);
QString Tip(int id, const char* fallback);
// A command's caption as a window title: without its mnemonic ("&&" stays one
// "&") and without the ellipsis that announces a dialog.
QString Title(int id, const char* fallback);
QString WithoutMnemonic(const QString& caption);

inline QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace gui
