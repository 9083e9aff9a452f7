// The fixed-width font of the text views (NOAA summaries, logs), whose
// columns must line up.
#pragma once

#include <QFont>

namespace gui {

// Whether every character of `font` takes the same width, measured on the
// face the font resolves to (fontconfig does not flag every monospaced face
// as such, and a "monospace" alias can lead to a proportional face).
bool IsMonospaced(const QFont& font);

// The desktop's fixed-width font when it measures monospaced, else the first
// common monospaced face installed; the desktop's font when none is.
QFont FixedFont();

}  // namespace gui
