// Renders a stylesheet text with a real rasterizer whose back buffer is the
// image's size, so that y-up image coordinates read straight back.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "RasterFixture.h"
#include "graph/stylesheet/Stylesheet.h"

class GaugeScene : public RasterFixture {
  protected:
    // Loads `body` placed after a `width` x `height` image element.
    void Load(int width, int height, const std::string& body) {
        // The image of an earlier load lives in the rasterizer being replaced.
        m_sheet.UnloadStylesheet();
        Start(1, 0, width, height);
        m_sheet.LoadStylesheetText("<stylesheet><image width=\"" + std::to_string(width) +
                                       "\" height=\"" + std::to_string(height) + "\"/>" + body +
                                       "</stylesheet>",
                                   "/tmp/gauges.xml", m_raster->Images(), nullptr);
    }
    void Render() { ASSERT_EQ(m_raster->Render(m_sheet.GetImageId()), 1); }
    // Ink bounds of pixels whose alpha reaches `threshold`.
    bool InkOf(Ink& ink, int threshold) {
        for (int y = 0; y < m_raster->BackBufferHeight(); ++y) {
            for (int x = 0; x < m_raster->BackBufferWidth(); ++x) {
                if (Alpha(At(x, y)) < threshold)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
        }
        return ink.right >= 0;
    }

    // Writes a PNG picture `width` x `height`: its top half opaque red, its
    // bottom half opaque blue (or all blue when `twoTone` is false).
    static void WritePicture(const std::string& path, int width, int height, bool twoTone) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0, 0, 1, 1);
        cairo_paint(cr);
        if (twoTone) {
            cairo_set_source_rgba(cr, 1, 0, 0, 1);
            cairo_rectangle(cr, 0, 0, width, height / 2.0);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    }

    CStylesheet m_sheet;
};
