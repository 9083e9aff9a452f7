// Fonts of the rasterizer, made once per face, size, weight and slant. A font
// of size N has a line height (ascent + descent) of N pixels, as graph
// layouts expect, whatever the face's own proportions: the size given to
// Pango is scaled from the face's metrics.
#pragma once

#include <pango/pangocairo.h>

#include <map>

#include "graph/raster/FontSpec.h"

class CFontCache {
  public:
    // `antialias` chooses grey-level or monochrome glyphs. Throws
    // D3DGException 9 when no font machinery is available.
    explicit CFontCache(bool antialias);
    ~CFontCache();
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;

    // A layout of this cache's context set to the font of `spec` and to
    // `utf8` (no wrapping; tabs expanded). The caller unrefs it. Throws
    // std::runtime_error "Unable to create font." when no face can be loaded.
    PangoLayout* MakeLayout(const FontSpec& spec, const char* utf8);
    size_t FontCount() const { return m_fonts.size(); }

  private:
    const PangoFontDescription* Find(const FontSpec& spec);

    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    std::map<FontSpec, PangoFontDescription*> m_fonts;
};
