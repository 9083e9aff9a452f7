/*
 * Draws a text object. It turns the font fields into the rasterizer's style, expands escapes in
 * the stored text, replaces a single-point box with one of the measured text size, and picks the
 * anchor point handed to the text primitive. DrawAt sets such a point box so that Draw grows it
 * around the text.
 */
#include "graph/scene/Text.h"

#include "graph/raster/RenderPass.h"

FontStyle MakeFontStyle(const CD3DGFont& font) {
    FontStyle spec;
    spec.colour = font.m_color;
    spec.face = font.m_faceName;
    spec.size = static_cast<int>(font.m_size);
    spec.weight = static_cast<int>(font.m_weight);
    spec.italic = font.m_italic != 0;
    return spec;
}

void ExpandTextEscapes(std::string& text) {
    // Compaction in place: out never passes in, so writes never overtake unread characters. The 4
    // characters a, backslash, n, b become 3.
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        // A trailing backslash, or one before any other character, is copied unchanged.
        if (text[in] == '\\' && in + 1 < text.size() &&
            (text[in + 1] == 'n' || text[in + 1] == 't')) {
            text[out++] = text[in + 1] == 'n' ? '\n' : '\t';
            ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
}

void TextAnchorPoint(const D3DGBox& box, uint32_t anchor, float& x, float& y) {
    const float halfWidth = (box.right - box.left) / 2;
    const float halfHeight = (box.top - box.bottom) / 2;
    x = box.left + halfWidth;
    y = box.bottom + halfHeight;
    // For box {0,0,100,40} the start point is (50,20), and flags 1|2 move it to (0,40), the
    // top-left corner. Anchor 20 sets none of these four bits, so it keeps the centre.
    if (anchor & kAnchorTop)
        y += halfHeight;
    if (anchor & kAnchorBottom)
        y -= halfHeight;
    if (anchor & kAnchorRight)
        x += halfWidth;
    if (anchor & kAnchorLeft)
        x -= halfWidth;
}

D3DGBox BoxAround(float x, float y, int width, int height) {
    const float halfWidth = static_cast<float>(width) / 2;
    const float halfHeight = static_cast<float>(height) / 2;
    return D3DGBox{y - halfHeight, x - halfWidth, x + halfWidth, y + halfHeight};
}

int CD3DGText::Draw(CRenderPass& pass) {
    const FontStyle font = MakeFontStyle(m_font);
    // The expansion rewrites m_text itself, so the stored text keeps the expanded form after
    // drawing.
    ExpandTextEscapes(m_text);
    if (m_box.left == m_box.right && m_box.bottom == m_box.top) {
        const TextSize size = pass.MeasureText(m_text, font);
        // The measured size is in whole pixels, and the new box is centred on the original point.
        m_box = BoxAround(m_box.left, m_box.bottom, size.width, size.height);
        if (m_alignment != kAlignCentred)
            m_alignment = kAlignCentre | kAlignMiddle;
    }
    float x = 0;
    float y = 0;
    TextAnchorPoint(m_box, m_anchor, x, y);
    pass.DrawText(font, m_text, static_cast<int>(m_alignment), m_angle, m_box, x, y);
    return 1;
}

void CD3DGText::DrawAt(CRenderPass& pass, float x, float y, uint32_t anchor) {
    // The box order is bottom, left, right, top, so this gives a point box that Draw then sizes to
    // the text.
    m_box = D3DGBox{y, x, x, y};
    m_anchor = anchor;
    Draw(pass);
}
