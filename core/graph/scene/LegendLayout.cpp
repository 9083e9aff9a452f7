/*
 * Computes a legend's box and entry bands in y-up pixel space. A first pass sums the entries into
 * a content size. The box then takes its size from an explicit width and height, or from the
 * content plus margins on both sides. A second pass cuts the bands out of the box in entry order.
 */
#include "graph/scene/LegendLayout.h"

#include <algorithm>

namespace {

// Every entry is at least as high as its sample needs.
constexpr float kMinEntryHeight = 20;
// Room left of a band for the sample.
constexpr float kSampleRoom = 30;
// Gap after each entry of a horizontal legend.
constexpr float kEntryGap = 40;

float EntryHeight(const TextSize& size) {
    return std::max(static_cast<float>(size.height), kMinEntryHeight);
}

}  // namespace

LegendBoxLayout LayoutLegend(const LegendSettings& settings, const std::vector<TextSize>& entries,
                             int imageHeight) {
    LegendBoxLayout layout;
    const bool vertical = settings.orientation != 0;
    for (const TextSize& entry : entries) {
        const float width = static_cast<float>(entry.width);
        if (vertical) {
            // Vertical: the heights stack and the width is the widest text plus sample room.
            // Horizontal: widths plus gaps add up and the height is the tallest entry.
            layout.contentHeight += EntryHeight(entry);
            layout.contentWidth = std::max(layout.contentWidth, width + kSampleRoom);
        } else {
            layout.contentWidth += width + kEntryGap;
            layout.contentHeight = std::max(layout.contentHeight, EntryHeight(entry));
        }
    }

    const float margin = static_cast<float>(settings.margin);
    D3DGBox& box = layout.box;
    box.left = settings.positionX;
    // Image height 600 and positionY 10 give top 589, and the box grows downward from there.
    box.top = static_cast<float>(imageHeight - 1) - settings.positionY;
    box.right = settings.width != 0 ? box.left + static_cast<float>(settings.width) - 1
                                    : box.left + layout.contentWidth + 2 * margin;
    box.bottom = settings.height != 0 ? box.top - static_cast<float>(settings.height) + 1
                                      : box.top - layout.contentHeight - 2 * margin;

    // Each band starts right of the sample room, so a sample drawn 30 to 5 pixels left of it
    // begins at the margin's inner edge.
    float left = box.left + margin + kSampleRoom;
    float top = box.top - margin;
    for (const TextSize& entry : entries) {
        D3DGBox band;
        if (vertical) {
            band.left = left;
            band.right = box.right - margin;
            band.top = top;
            band.bottom = top - EntryHeight(entry);
            top = band.bottom;
        } else {
            band.left = left;
            band.right = left + static_cast<float>(entry.width);
            band.top = box.top - margin;
            band.bottom = box.bottom + margin;
            left = band.right + kEntryGap;
        }
        layout.bands.push_back(band);
    }
    return layout;
}
