/*
 * Builds and caches Pango font descriptions on a private font map and context, created lazily by
 * the first Find. Find keys the cache by FontStyle, whose ordering ignores colour, and rescales
 * each new description so that ascent plus descent equals the requested pixel size. MakeLayout
 * hands out layouts of the shared context set to that description. Descriptions, context and map
 * live until the cache is destroyed.
 */
#include "graph/raster/FontCache.h"

#include <algorithm>
#include <stdexcept>

void CFontCache::Start() {
    // A font map of our own: the rasterizer's fonts do not depend on, or
    // leak into, the process-wide default map.
    m_fontMap = pango_cairo_font_map_new();
    if (m_fontMap == nullptr)
        throw std::runtime_error("Unable to create font.");
    m_context = pango_font_map_create_context(m_fontMap);
    // The map is released and nulled so that a later Find retries Start from scratch.
    if (m_context == nullptr) {
        g_object_unref(m_fontMap);
        m_fontMap = nullptr;
        throw std::runtime_error("Unable to create font.");
    }
    // Unhinted metrics so that measured sizes scale linearly with the size
    // and do not depend on the screen.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options,
                                     m_antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(m_context, 72.0);  // 1 point = 1 pixel
}

CFontCache::~CFontCache() {
    // The descriptions are owned by the cache and freed here; the context is released before the
    // map it was made from.
    for (auto& entry : m_fonts)
        pango_font_description_free(entry.second);
    if (m_context != nullptr)
        g_object_unref(m_context);
    if (m_fontMap != nullptr)
        g_object_unref(m_fontMap);
}

const PangoFontDescription* CFontCache::Find(const FontStyle& spec) {
    if (m_context == nullptr)
        Start();
    auto found = m_fonts.find(spec);
    if (found != m_fonts.end())
        return found->second;

    // Size and weight are clamped so that extreme styles still load a font, while the cache key
    // keeps the unclamped spec.
    const int size = std::clamp(spec.size, 1, 2048);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, spec.face.empty() ? "Sans" : spec.face.c_str());
    pango_font_description_set_weight(description,
                                      static_cast<PangoWeight>(std::clamp(spec.weight, 100, 1000)));
    pango_font_description_set_style(description,
                                     spec.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);

    // Scale so that ascent + descent comes out at `size` pixels.
    PangoFont* font = pango_font_map_load_font(m_fontMap, m_context, description);
    if (font == nullptr) {
        pango_font_description_free(description);
        throw std::runtime_error("Unable to create font.");
    }
    PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
    const int cell =
        pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    g_object_unref(font);
    if (cell > 0) {
        // The cell is in Pango units at the nominal size, so the new pixel size is size x size /
        // (cell / PANGO_SCALE). Size 12 with a 14-pixel cell (14336 units) gives about 10.29
        // pixels, whose cell is then 12. A face reporting no cell keeps the nominal size.
        const double scaled = static_cast<double>(size) * size * PANGO_SCALE / cell;
        pango_font_description_set_absolute_size(description, scaled * PANGO_SCALE);
    }
    m_fonts.emplace(spec, description);
    return description;
}

PangoLayout* CFontCache::MakeLayout(const FontStyle& spec, const char* utf8) {
    const PangoFontDescription* description = Find(spec);
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_width(layout, -1);  // no wrapping: line feeds alone break lines
    pango_layout_set_text(layout, utf8, -1);
    return layout;
}
