// Scenes read from small stylesheet texts into a real rasterizer, rendered,
// and their pixels read back in the y-up space of the image.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "graph/raster/Rasterizer.h"
#include "graph/scene/BarGraph.h"
#include "graph/scene/Frame.h"
#include "graph/scene/LinePlot.h"
#include "graph/scene/TextBox.h"
#include "graph/stylesheet/Stylesheet.h"

constexpr uint32_t kBlank = 0x00FFFFFF;

class SceneFixture : public ::testing::Test {
  protected:
    // Loads `body` after an image of width x height; the back buffer has
    // the image's size.
    void Load(const std::string& body, int width = 320, int height = 240) {
        m_sheet.UnloadStylesheet();  // from the image table of the rasterizer replaced here
        m_raster = std::make_unique<CRasterizer>(nullptr);
        ASSERT_EQ(m_raster->Initialise(nullptr, 1, 0, width, height), 1);
        m_sheet.LoadStylesheetText("<stylesheet><image width=\"" + std::to_string(width) +
                                       "\" height=\"" + std::to_string(height) + "\"/>" + body +
                                       "</stylesheet>",
                                   "/tmp/scene-test.xml", m_raster->Images(), nullptr);
        ASSERT_TRUE(m_sheet.IsLoaded());
    }
    void Render() { ASSERT_EQ(m_raster->Render(m_sheet.GetImageId()), 1); }

    CD3DGLinePlot& Plot() { return *m_sheet.m_linePlots.at(0); }
    CD3DGBarGraph& Bars() { return *m_sheet.m_barGraphs.at(0); }

    // Straight ARGB at (x, y) of the y-up image space.
    uint32_t At(int x, int y) {
        return m_raster->ReadPixel(x, m_raster->BackBufferHeight() - 1 - y);
    }
    static int Alpha(uint32_t argb) { return static_cast<int>(argb >> 24); }
    static int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
    static int Green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    static int Blue(uint32_t argb) { return static_cast<int>(argb & 0xFF); }

    // Bounds (y-up, inclusive) of the pixels inside the given area that
    // `ink` accepts; false when there are none.
    struct Ink {
        int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
    };
    template <typename Accept>
    bool InkBounds(Ink& ink, Accept accept, int left = 0, int bottom = 0, int right = -1,
                   int top = -1) {
        if (right < 0)
            right = m_raster->BackBufferWidth() - 1;
        if (top < 0)
            top = m_raster->BackBufferHeight() - 1;
        for (int y = bottom; y <= top; ++y) {
            for (int x = left; x <= right; ++x) {
                if (!accept(At(x, y)))
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
        }
        return ink.right >= 0;
    }
    static bool Dark(uint32_t argb) {
        return Alpha(argb) > 128 && Red(argb) < 128 && Green(argb) < 128 && Blue(argb) < 128;
    }

    std::unique_ptr<CRasterizer> m_raster;
    CStylesheet m_sheet;
};
