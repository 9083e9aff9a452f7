#include "graph/raster/RenderPass.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "graph/TextEncoding.h"
#include "graph/raster/Colour.h"
#include "graph/raster/FontCache.h"
#include "graph/raster/GradientTexture.h"
#include "graph/raster/ShadedTriangles.h"
#include "graph/raster/TextureCache.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Bounds on generated geometry, so that a hostile radius cannot ask for
// millions of segments; far beyond what is visible.
constexpr int kMaxCornerSegments = 256;
constexpr int kMaxArcSegments = 8192;

bool Finite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Cairo dashes for a 32-bit pattern, bit 0 at the start of the line. False
// when nothing is drawn at all (pattern 0).
bool PatternDashes(uint32_t pattern, std::vector<double>& dashes, double& offset) {
    if (pattern == 0)
        return false;
    auto bit = [pattern](int i) { return ((pattern >> (i & 31)) & 1u) != 0; };
    // Start the dash list at the beginning of a run of set bits.
    int start = 0;
    while (!(bit(start) && !bit(start + 31)))
        ++start;
    dashes.clear();
    bool on = true;
    double run = 0;
    for (int i = 0; i < 32; ++i) {
        if (bit(start + i) != on) {
            dashes.push_back(run);
            run = 0;
            on = !on;
        }
        ++run;
    }
    dashes.push_back(run);
    if (dashes.size() % 2 == 1)
        dashes.push_back(0);
    offset = (32 - start) % 32;
    return true;
}

}  // namespace

CRenderPass::CRenderPass(cairo_t* cr, const RenderSettings& settings, CTextureCache& textures,
                         CFontCache& fonts, int imageWidth, int imageHeight, int backBufferHeight)
    : m_cr(cr),
      m_settings(settings),
      m_textures(textures),
      m_fonts(fonts),
      m_imageWidth(imageWidth),
      m_imageHeight(imageHeight) {
    // Only the image's own corner of the back buffer is drawn into.
    cairo_identity_matrix(m_cr);
    cairo_rectangle(m_cr, 0, backBufferHeight - imageHeight, imageWidth, imageHeight);
    cairo_clip(m_cr);
    // y-up space with pixel centres on whole coordinates: y = 0 is the
    // centre of the bottom row of the back buffer, where the image's bottom
    // row lies.
    cairo_translate(m_cr, 0.5, backBufferHeight - 0.5);
    cairo_scale(m_cr, 1, -1);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

CRenderPass::CRotation::CRotation(CRenderPass& pass, double degrees, double x, double y)
    : m_cr(pass.m_cr) {
    cairo_get_matrix(m_cr, &m_saved);
    cairo_translate(m_cr, x, y);
    cairo_rotate(m_cr, degrees * kDegree);
    cairo_translate(m_cr, -x, -y);
}

CRenderPass::CRotation::~CRotation() {
    cairo_set_matrix(m_cr, &m_saved);
}

CRenderPass::CExclusion::CExclusion(CRenderPass& pass, const D3DGBox& box, float radius)
    : m_cr(pass.m_cr) {
    cairo_save(m_cr);
    const double inset = std::max(0.0f, radius) + 1.0;
    // Pixel x covers [x - 0.5, x + 0.5]: the edges of the hole on pixel
    // boundaries inside the box, so that the clip stays a set of whole
    // pixels (cheap for Cairo) and the hole only holds covered pixels.
    auto low = [](double edge) { return std::ceil(edge + 0.5) - 0.5; };
    auto high = [](double edge) { return std::floor(edge - 0.5) + 0.5; };
    const double outerLeft = low(box.left + 1), outerRight = high(box.right - 1);
    const double outerBottom = low(box.bottom + 1), outerTop = high(box.top - 1);
    const double innerLeft = low(box.left + inset), innerRight = high(box.right - inset);
    const double innerBottom = low(box.bottom + inset), innerTop = high(box.top - inset);
    cairo_new_path(m_cr);
    if (std::isfinite(box.left) && std::isfinite(box.right) && std::isfinite(box.bottom) &&
        std::isfinite(box.top) && innerLeft < innerRight && innerBottom < innerTop) {
        // Everything (the clip in force bounds it) minus the cross, even-odd.
        double x1, y1, x2, y2;
        cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
        cairo_rectangle(m_cr, x1, y1, x2 - x1, y2 - y1);
        const double cross[12][2] = {
            {innerLeft, outerBottom},  {innerRight, outerBottom}, {innerRight, innerBottom},
            {outerRight, innerBottom}, {outerRight, innerTop},    {innerRight, innerTop},
            {innerRight, outerTop},    {innerLeft, outerTop},     {innerLeft, innerTop},
            {outerLeft, innerTop},     {outerLeft, innerBottom},  {innerLeft, innerBottom},
        };
        cairo_move_to(m_cr, cross[0][0], cross[0][1]);
        for (int i = 1; i < 12; ++i)
            cairo_line_to(m_cr, cross[i][0], cross[i][1]);
        cairo_close_path(m_cr);
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(m_cr);
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    }
}

CRenderPass::CExclusion::~CExclusion() {
    cairo_restore(m_cr);
}

// Antialiasing samples each pixel on a 4 x 4 grid (17 levels of coverage),
// still finer than the two or four samples of a multisampled display
// device. Cairo's finer default grid costs twice the drawing time on a
// busy graph (its scan converter walks every edge of a 500-point line on 15
// sub-rows per pixel row) for edges that look the same.
void CRenderPass::SetAntialias(bool on) {
    cairo_set_antialias(m_cr, on ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_NONE);
}

void CRenderPass::RoundRectPath(const D3DGBox& box, float radius) {
    cairo_new_path(m_cr);
    if (!(radius > 0)) {
        cairo_move_to(m_cr, box.left, box.bottom);
        cairo_line_to(m_cr, box.right, box.bottom);
        cairo_line_to(m_cr, box.right, box.top);
        cairo_line_to(m_cr, box.left, box.top);
        cairo_close_path(m_cr);
        return;
    }
    const int segments = std::clamp(static_cast<int>(std::ceil(radius)), 1, kMaxCornerSegments);
    const struct {
        float x, y;
        double start;
    } corners[] = {
        {box.right - radius, box.top - radius, 0},
        {box.left + radius, box.top - radius, 90},
        {box.left + radius, box.bottom + radius, 180},
        {box.right - radius, box.bottom + radius, 270},
    };
    bool first = true;
    for (const auto& corner : corners) {
        for (int i = 0; i <= segments; ++i) {
            const double angle = (corner.start + 90.0 * i / segments) * kDegree;
            const double x = corner.x + radius * std::cos(angle);
            const double y = corner.y + radius * std::sin(angle);
            if (first)
                cairo_move_to(m_cr, x, y);
            else
                cairo_line_to(m_cr, x, y);
            first = false;
        }
    }
    cairo_close_path(m_cr);
}

void CRenderPass::StrokePath(float width, uint32_t colour, bool antialias, bool soften) {
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    // Bevelled joins: lines are drawn as a chain of segments, and rounding
    // 500-point series costs more than it shows.
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_BEVEL);
    if (m_settings.deviceType != 3 || !soften) {
        SetAntialias(antialias || m_settings.antialias);
        SetSourceArgb(m_cr, colour);
        cairo_set_line_width(m_cr, std::max(width, 1.0f));
        cairo_stroke(m_cr);
        return;
    }
    // The software device softens lines itself: three strokes of decreasing
    // width, each with a third of the colour's alpha.
    SetAntialias(m_settings.antialias);
    const uint32_t softened = (((colour >> 24) / 3) << 24) | (colour & 0x00FFFFFF);
    SetSourceArgb(m_cr, softened);
    for (const float factor : {0.8f, 0.4f, 0.1f}) {
        cairo_set_line_width(m_cr, std::max(width * factor, 1.0f));
        cairo_stroke_preserve(m_cr);
    }
    cairo_new_path(m_cr);
}

void CRenderPass::FillRoundRect(const D3DGBox& box, uint32_t colour, float radius) {
    SetAntialias(m_settings.antialias);
    RoundRectPath(box, radius);
    SetSourceArgb(m_cr, colour);
    cairo_fill(m_cr);
}

void CRenderPass::StrokeRoundRect(const D3DGBox& box, float width, uint32_t colour, float radius) {
    RoundRectPath(box, radius);
    StrokePath(width, colour, true);
}

void CRenderPass::Arc(float x, float y, float radius, float fromDegrees, float toDegrees,
                      float width, uint32_t colour) {
    if (!Finite(x, y) || !std::isfinite(radius) || !std::isfinite(fromDegrees) ||
        !std::isfinite(toDegrees))
        return;
    const double count =
        std::fabs(toDegrees - fromDegrees) * std::numbers::pi * std::fabs(radius) / 1800.0 + 3;
    const int segments = static_cast<int>(std::min<double>(count, kMaxArcSegments));
    cairo_new_path(m_cr);
    for (int i = 0; i <= segments; ++i) {
        const double angle = (fromDegrees + (toDegrees - fromDegrees) * i / segments) * kDegree;
        const double px = x + radius * std::cos(angle);
        const double py = y + radius * std::sin(angle);
        if (i == 0)
            cairo_move_to(m_cr, px, py);
        else
            cairo_line_to(m_cr, px, py);
    }
    StrokePath(width, colour, true);
}

void CRenderPass::LineList(std::span<const RenderPoint> points, float width, uint32_t colour,
                           bool antialias) {
    cairo_new_path(m_cr);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        const RenderPoint& a = points[i];
        const RenderPoint& b = points[i + 1];
        if (!Finite(a.x, a.y) || !Finite(b.x, b.y))
            continue;
        cairo_move_to(m_cr, a.x, a.y);
        cairo_line_to(m_cr, b.x, b.y);
    }
    cairo_set_dash(m_cr, nullptr, 0, 0);
    // Line lists (axes, grids, ticks, spokes) keep their plain strokes on the
    // software device, which softens only outlines, arcs and polylines.
    StrokePath(width, colour, antialias, false);
}

void CRenderPass::Polyline(std::span<const RenderPoint> points, float width, uint32_t colour,
                           uint32_t pattern, bool antialias) {
    std::vector<double> dashes;
    double offset = 0;
    if (pattern != 0xFFFFFFFFu && !PatternDashes(pattern, dashes, offset))
        return;  // an empty pattern draws nothing
    cairo_new_path(m_cr);
    bool previous = false;
    for (const RenderPoint& point : points) {
        const bool finite = Finite(point.x, point.y);
        if (finite && previous)
            cairo_line_to(m_cr, point.x, point.y);
        else if (finite)
            cairo_move_to(m_cr, point.x, point.y);
        previous = finite;
    }
    cairo_set_dash(m_cr, dashes.data(), static_cast<int>(dashes.size()), offset);
    StrokePath(width, colour, antialias);
    cairo_set_dash(m_cr, nullptr, 0, 0);
}

void CRenderPass::GradientRect(uint32_t colourA, uint32_t colourB, int vertical,
                               const D3DGBox& box) {
    cairo_pattern_t* gradient = vertical == 1
                                    ? cairo_pattern_create_linear(0, box.bottom, 0, box.top)
                                    : cairo_pattern_create_linear(box.left, 0, box.right, 0);
    for (const auto& [offset, colour] : {std::pair{0.0, colourA}, std::pair{1.0, colourB}}) {
        cairo_pattern_add_color_stop_rgba(gradient, offset, ((colour >> 16) & 0xFF) / 255.0,
                                          ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                                          (colour >> 24) / 255.0);
    }
    SetAntialias(m_settings.antialias);
    RoundRectPath(box, 0);
    cairo_set_source(m_cr, gradient);
    cairo_fill(m_cr);
    cairo_pattern_destroy(gradient);
}

void CRenderPass::TriangleStrip(std::span<const ColouredVertex> vertices) {
    // Rasterized here rather than as a Cairo mesh pattern: Cairo draws each
    // mesh patch by subdividing it into pixel-sized pieces, which for the
    // thousand tall, thin triangles of a filled series costs tens of
    // milliseconds; a scanline pass costs a fraction of one.
    FillShadedTriangleStrip(m_cr, vertices);
}

void CRenderPass::TexturedRect(const std::string& name, float radius, bool stretch,
                               const D3DGBox& box) {
    const TextureRef held = m_textures.Get(name);
    cairo_surface_t* texture = held.get();
    if (texture == nullptr)
        return;
    const double width = box.right - box.left;
    const double height = box.top - box.bottom;
    if (!(width != 0) || !(height != 0) || !std::isfinite(width) || !std::isfinite(height))
        throw std::runtime_error("A texture scale is null (su=0 or sv=0).");
    const int textureWidth = cairo_image_surface_get_width(texture);
    const int textureHeight = cairo_image_surface_get_height(texture);
    // Texture space from the top-left corner of the box's pixels (the
    // corner of pixel (left, top)), rows downwards.
    const double sx = stretch ? textureWidth / width : 1.0;
    const double sy = stretch ? textureHeight / height : 1.0;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, sx, 0, 0, -sy, -(box.left - 0.5) * sx, (box.top + 0.5) * sy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(texture);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, stretch ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, stretch ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    SetAntialias(m_settings.antialias);
    RoundRectPath(box, radius);
    cairo_set_source(m_cr, pattern);
    cairo_fill(m_cr);
    cairo_pattern_destroy(pattern);
}

void CRenderPass::RotatedTexture(const std::string& name, float degrees, float x, float y,
                                 float pivotX, float pivotY) {
    const TextureRef held = m_textures.Get(name);
    cairo_surface_t* texture = held.get();
    if (texture == nullptr || !Finite(x, y))
        return;
    const int width = cairo_image_surface_get_width(texture);
    const int height = cairo_image_surface_get_height(texture);
    cairo_matrix_t saved;
    cairo_get_matrix(m_cr, &saved);
    cairo_translate(m_cr, x, y);
    cairo_rotate(m_cr, degrees * kDegree);
    cairo_scale(m_cr, 1, -1);           // picture rows run downwards
    cairo_translate(m_cr, -0.5, -0.5);  // from the pixel's corner, not its centre
    cairo_set_source_surface(m_cr, texture, -pivotX * width, -pivotY * height);
    cairo_pattern_set_filter(cairo_get_source(m_cr),
                             degrees == 0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(m_cr);
    cairo_set_matrix(m_cr, &saved);
}

TextSize CRenderPass::MeasureText(const std::string& text, const FontStyle& font) {
    if (text.empty())
        return {2, 0};
    const std::string utf8 = ToUtf8(text);
    PangoLayout* layout = m_fonts.MakeLayout(font, utf8.c_str());
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {logical.width + 2, logical.height};
}

void CRenderPass::DrawText(const FontStyle& font, const std::string& text, int alignment,
                           float degrees, const D3DGBox& box, float anchorX, float anchorY) {
    if (text.empty())
        return;
    if (alignment & kAlignCentred)
        alignment = (alignment & ~kAlignCentred) | kAlignCentre | kAlignMiddle;
    const std::string utf8 = ToUtf8(text);
    PangoLayout* layout = m_fonts.MakeLayout(font, utf8.c_str());

    // The layout rectangle: the box's size, centred on the anchor reflected
    // through the box centre.
    const double centreX = (box.left + box.right) / 2.0;
    const double centreY = (box.bottom + box.top) / 2.0;
    const double halfWidth = std::ceil((box.right - box.left) / 2.0);
    const double halfHeight = std::ceil((box.top - box.bottom) / 2.0);
    const double rectLeft = 2 * centreX - anchorX - halfWidth;
    const double rectTop = 2 * centreY - anchorY + halfHeight;
    const double rectWidth = 2 * halfWidth;
    const double rectHeight = 2 * halfHeight;

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    double x = 0;
    PangoAlignment lines = PANGO_ALIGN_LEFT;
    if (alignment & kAlignRight) {
        x = rectWidth - logical.width;
        lines = PANGO_ALIGN_RIGHT;
    } else if (alignment & kAlignCentre) {
        x = std::floor((rectWidth - logical.width) / 2);
        lines = PANGO_ALIGN_CENTER;
    }
    pango_layout_set_alignment(layout, lines);
    double y = 0;
    if (alignment & kAlignBottom)
        y = rectHeight - logical.height;
    else if (alignment & kAlignMiddle)
        y = std::floor((rectHeight - logical.height) / 2);

    cairo_save(m_cr);
    cairo_translate(m_cr, centreX, centreY);
    cairo_rotate(m_cr, degrees * kDegree);
    cairo_translate(m_cr, -centreX, -centreY);
    // Rows downwards from the rectangle's top-left pixel corner.
    cairo_translate(m_cr, rectLeft, rectTop);
    cairo_scale(m_cr, 1, -1);
    cairo_translate(m_cr, -0.5, -0.5);
    cairo_rectangle(m_cr, 0, 0, rectWidth, rectHeight);
    cairo_clip(m_cr);
    SetAntialias(m_settings.antialias);
    SetSourceArgb(m_cr, font.colour);
    cairo_move_to(m_cr, x - logical.x, y - logical.y);
    pango_cairo_show_layout(m_cr, layout);
    cairo_restore(m_cr);
    g_object_unref(layout);
}

std::string CRenderPass::GradientTexture(uint32_t color1, uint32_t color2, int direction,
                                         int size) {
    const int side = GradientSide(size);
    std::string name = GradientName(color1, color2, side, direction);
    if (!m_textures.Contains(name)) {
        cairo_surface_t* texture = MakeGradientTexture(color1, color2, side, direction);
        if (texture == nullptr)
            throw std::runtime_error("Unable to create texture " + name + ", error 0");
        m_textures.Put(name, texture);
    }
    return name;
}

bool CRenderPass::LoadTexture(const std::string& name) {
    return m_textures.Get(name) != nullptr;
}

void CRenderPass::UnloadTexture(const std::string& name) {
    m_textures.Unload(name);
}
