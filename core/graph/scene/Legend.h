// The legend box of a line plot, bar graph or radar plot.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/Font.h"
#include "graph/scene/LegendLayout.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Series.h"
#include "graph/scene/Text.h"

// Entries are the series whose hide-legend flag is 0: each its text in the
// legend's font beside a sample of the series (a shaded box for a filled
// series, a stretch of its line otherwise).
class CD3DGLegend : public CD3DGObject {
  public:
    // Draws nothing when hidden; otherwise shadow, background, entries and
    // the border last.
    int Draw(CRenderPass& pass) override;
    // Measures the entries and lays out the box and their bands.
    LegendBoxLayout Layout(CRenderPass& pass);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_margin = 10;
    uint32_t m_orientation = 1;  // 1 entries one under the other, 0 side by side
    float m_positionX = 0;
    float m_positionY = 0;
    int m_hide = 0;
    uint32_t m_shadow = 0;
    CD3DGFont m_font;
    CD3DGBorder m_border;
    CD3DGBackground m_background;
    CD3DGText m_text;                                   // draws the entries
    const std::vector<D3DGSeries>* m_series = nullptr;  // set by the plot

  private:
    // The series that have an entry, in order.
    std::vector<const D3DGSeries*> Entries() const;
};
