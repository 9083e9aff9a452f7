// Fonts of the rasterizer, made once per face, size, weight and slant. A font
// of size N has a line height (ascent + descent) of N pixels, as graph
// layouts expect, whatever the face's own proportions: the size given to
// Pango is scaled from the face's metrics.
#pragma once

#include <pango/pangocairo.h>

#include <map>

#include "graph/raster/FontStyle.h"

class CFontCache {
  public:
    // `antialias` chooses grey-level or monochrome glyphs. The font
    // machinery (fontconfig, Pango) starts with the first text, so that a
    // rasterizer that draws no text never loads it.
    explicit CFontCache(bool antialias) : m_antialias(antialias) {}
    ~CFontCache();
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;

    // A layout of this cache's context set to the font of `spec` and to
    // `utf8` (no wrapping; tabs expanded). The caller unrefs it. Throws
    // std::runtime_error "Unable to create font." when no face can be loaded.
    PangoLayout* MakeLayout(const FontStyle& spec, const char* utf8);
    size_t FontCount() const { return m_fonts.size(); }

  private:
    // Starts the font machinery; throws "Unable to create font." when it
    // cannot.
    void Start();
    const PangoFontDescription* Find(const FontStyle& spec);

    bool m_antialias;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    std::map<FontStyle, PangoFontDescription*> m_fonts;
};
