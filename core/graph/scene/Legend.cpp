/*
 * Draws a legend box from the series list the plot hands it. Layout measures each entry's text and
 * passes the sizes to LayoutLegend. Draw then paints the shadow and background over the laid-out
 * box, each entry's text in its band with a sample to its left, and the border last. Layout and
 * Draw each call Entries, so the bands match the entries only while the series list stays the same
 * between the two calls.
 */
#include "graph/scene/Legend.h"

#include "graph/raster/RenderPass.h"
#include "graph/scene/Shadow.h"

namespace {

// The sample stands between these distances left of the entry's band.
constexpr float kSampleStart = 30;
constexpr float kSampleEnd = 5;
// A filled sample keeps this far from the band's top and bottom; a line
// sample stands this high above the band's bottom.
constexpr float kSampleInset = 5;
constexpr float kLineSampleHeight = 10;
constexpr uint32_t kSampleOutline = 0x20000000;
constexpr uint32_t kNoGradient = 0xFFFFFFFF;

}  // namespace

// A null series pointer gives no entries, so the box is sized from its margins alone unless a
// width or height is set.
std::vector<const D3DGSeries*> CD3DGLegend::Entries() const {
    std::vector<const D3DGSeries*> entries;
    if (m_series == nullptr)
        return entries;
    for (const D3DGSeries& series : *m_series)
        if (!series.hideLegend)
            entries.push_back(&series);
    return entries;
}

LegendBoxLayout CD3DGLegend::Layout(CRenderPass& pass) {
    const FontStyle font = MakeFontStyle(m_font);
    std::vector<TextSize> sizes;
    for (const D3DGSeries* series : Entries()) {
        std::string text = series->legend;
        // Escapes are expanded before measuring, so the size counts the text's expanded form, such
        // as its line breaks.
        ExpandTextEscapes(text);
        sizes.push_back(pass.MeasureText(text, font));
    }
    const LegendSettings settings{m_width,       m_height,    m_margin,
                                  m_orientation, m_positionX, m_positionY};
    return LayoutLegend(settings, sizes, pass.ImageHeight());
}

int CD3DGLegend::Draw(CRenderPass& pass) {
    if (m_hide)
        return 1;
    const LegendBoxLayout layout = Layout(pass);
    DrawShadow(pass, layout.box, m_shadow, static_cast<float>(m_border.m_cornerRadius));
    m_background.m_box = layout.box;
    m_background.m_cornerRadius = m_border.m_cornerRadius;
    m_background.Draw(pass);

    const std::vector<const D3DGSeries*> entries = Entries();
    // m_text is shared by every entry, so its font is set once, and its alignment, angle, box and
    // anchor are set again for each entry.
    m_text.m_font = m_font;
    for (size_t i = 0; i < entries.size(); ++i) {
        const D3DGSeries& series = *entries[i];
        const D3DGBox& band = layout.bands[i];
        m_text.m_text = series.legend;
        m_text.m_alignment = kAlignLeft | kAlignMiddle;
        m_text.m_angle = 0;
        m_text.m_box = band;
        m_text.m_anchor = kAnchorBox;
        m_text.Draw(pass);

        const float left = band.left - kSampleStart;
        const float right = band.left - kSampleEnd;
        if (series.filled) {
            // For band.left 100 the sample runs from x 70 to 95, inset 5 pixels from the band's
            // top and bottom.
            const D3DGBox sample{band.bottom + kSampleInset, left, right, band.top - kSampleInset};
            // Without a gradient of its own the sample shades upwards.
            const int vertical = series.gradient == kNoGradient ? 1 : (series.gradient == 1);
            pass.GradientRect(series.color1, series.color2, vertical, sample);
            pass.StrokeRoundRect(sample, 1, kSampleOutline, 0);
        } else {
            const float y = band.bottom + kLineSampleHeight;
            const RenderPoint line[] = {{left, y}, {right, y}};
            pass.Polyline(line, series.thickness, series.color1, series.pattern,
                          series.antialiasing != 0);
        }
    }

    m_border.m_box = layout.box;
    m_border.Draw(pass);
    return 1;
}
