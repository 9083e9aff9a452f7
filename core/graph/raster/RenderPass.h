// The state of one rendering and the drawing primitives the scene objects
// use, all in the y-up pixel space of the image being drawn: (x, y) is the
// centre of pixel column x, row (image height - 1 - y) counted from the top.
// Nothing here outlives the rendering, and nothing is shared between two
// renderings: the rasterizer makes one pass per image and hands it to Draw.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>

#include "graph/raster/FontStyle.h"
#include "graph/scene/SceneObject.h"

class CFontCache;
class CTextureCache;

// How the device draws: antialiased fills and texts, and the software device
// (type 3) that softens lines by drawing them three times.
struct RenderSettings {
    bool antialias = false;  // multisample type > 0
    int deviceType = 1;
};

struct RenderPoint {
    float x;
    float y;
};

struct ColouredVertex {
    float x;
    float y;
    uint32_t colour;  // ARGB
};

struct TextSize {
    int width = 0;
    int height = 0;
};

// Alignment flags of texts.
enum TextAlign {
    kAlignTop = 1,
    kAlignLeft = 2,
    kAlignCentre = 4,
    kAlignRight = 8,
    kAlignMiddle = 16,
    kAlignBottom = 32,
    kAlignCentred = 64,  // same as kAlignCentre | kAlignMiddle
};

class CRenderPass {
  public:
    // Draws into `cr`, whose target is the back buffer of height
    // `backBufferHeight`; the image (width x height) lies in its bottom-left
    // corner and drawing is clipped to it.
    CRenderPass(cairo_t* cr, const RenderSettings& settings, CTextureCache& textures,
                CFontCache& fonts, int imageWidth, int imageHeight, int backBufferHeight);

    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    // The y-up row of the top pixel row: image height - 1.
    int FlipBase() const { return m_imageHeight - 1; }
    const RenderSettings& Settings() const { return m_settings; }

    // Turns what is drawn next by `degrees` (counter-clockwise) about (x, y),
    // before the transform in force; the scope restores that transform.
    class CRotation {
      public:
        CRotation(CRenderPass& pass, double degrees, double x, double y);
        ~CRotation();
        CRotation(const CRotation&) = delete;
        CRotation& operator=(const CRotation&) = delete;

      private:
        cairo_t* m_cr;
        cairo_matrix_t m_saved;
    };

    // Leaves out of what is drawn next the pixels that FillRoundRect(box, ...,
    // radius) covers entirely (a cross of two boxes inset by the radius and a
    // pixel, snapped to whole pixels); the scope restores the clip in force.
    // What is drawn under an opaque fill of that box need not be drawn there.
    class CExclusion {
      public:
        CExclusion(CRenderPass& pass, const D3DGBox& box, float radius);
        ~CExclusion();
        CExclusion(const CExclusion&) = delete;
        CExclusion& operator=(const CExclusion&) = delete;

      private:
        cairo_t* m_cr;
    };

    // Filled box with quarter-circle corners of `radius` pixels (radius
    // segments each); 0 gives a plain rectangle.
    void FillRoundRect(const D3DGBox& box, uint32_t colour, float radius);
    // The same outline as a closed line of `width` pixels, antialiased.
    void StrokeRoundRect(const D3DGBox& box, float width, uint32_t colour, float radius);
    // Arc about (x, y) from `fromDegrees` to `toDegrees` (0 to the right,
    // counter-clockwise), |to - from| * pi * radius / 1800 + 3 segments.
    void Arc(float x, float y, float radius, float fromDegrees, float toDegrees, float width,
             uint32_t colour);
    // Separate segments between points 0-1, 2-3, ...; a NaN coordinate drops
    // the segment it belongs to.
    void LineList(std::span<const RenderPoint> points, float width, uint32_t colour,
                  bool antialias);
    // Connected line; a point with a NaN coordinate breaks it (the segments
    // touching it are not drawn). `pattern` has one bit per pixel along the
    // line, bit 0 first, repeated every 32 pixels; FFFFFFFF is solid.
    void Polyline(std::span<const RenderPoint> points, float width, uint32_t colour,
                  uint32_t pattern, bool antialias);
    // Box shaded from `colourA` to `colourB`: left to right, or bottom to top
    // when `vertical` is 1.
    void GradientRect(uint32_t colourA, uint32_t colourB, int vertical, const D3DGBox& box);
    // Triangles (i, i+1, i+2) with the vertex colours interpolated across
    // them; a triangle with a NaN vertex is skipped.
    void TriangleStrip(std::span<const ColouredVertex> vertices);
    // The texture drawn over the box, stretched to it or tiled at its own
    // size from the top-left corner, corners rounded by `radius`. Not drawn
    // when the texture cannot be loaded.
    void TexturedRect(const std::string& name, float radius, bool stretch, const D3DGBox& box);
    // The texture drawn with its pivot (fractions of its width and height
    // from its top-left corner) on (x, y), turned by `degrees`.
    void RotatedTexture(const std::string& name, float degrees, float x, float y, float pivotX,
                        float pivotY);

    // Size of the block of lines of `text` (line feeds break lines, no
    // wrapping); the width counted 2 pixels wider.
    TextSize MeasureText(const std::string& text, const FontStyle& font);
    // Draws `text` in a layout rectangle of the box's size centred on the
    // anchor reflected through the box centre, aligned in it by `alignment`
    // (see TextAlign; with none of left, centre, right the text is
    // left-aligned), clipped to it, turned by `degrees` about the box centre.
    void DrawText(const FontStyle& font, const std::string& text, int alignment, float degrees,
                  const D3DGBox& box, float anchorX, float anchorY);

    // Name of the square gradient texture (made on first request) for
    // TexturedRect.
    std::string GradientTexture(uint32_t color1, uint32_t color2, int direction, int size);
    // Loads a texture now (false when it cannot be loaded) / releases it so
    // that the next use reads it again.
    bool LoadTexture(const std::string& name);
    void UnloadTexture(const std::string& name);

  private:
    void SetAntialias(bool on);
    void RoundRectPath(const D3DGBox& box, float radius);
    // Strokes the current path; on the software device (type 3) a softened
    // line is drawn three times with decreasing widths instead.
    void StrokePath(float width, uint32_t colour, bool antialias, bool soften = true);

    cairo_t* m_cr;
    RenderSettings m_settings;
    CTextureCache& m_textures;
    CFontCache& m_fonts;
    int m_imageWidth;
    int m_imageHeight;
};
