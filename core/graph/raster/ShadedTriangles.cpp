/*
 * Draws a strip of vertex-coloured triangles by rasterizing them in software into a private ARGB32
 * picture and painting that picture once through cairo. FillShadedTriangleStrip moves every vertex
 * to device pixels with a premultiplied colour, bounds the usable triangles by the device-space
 * clip, and makes a picture just covering that box. Rasterize then writes each triangle's pixels
 * straight into the picture's memory, so later triangles overwrite earlier ones.
 */
#include "graph/raster/ShadedTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A vertex in device pixels (pixel (i, j) covers [i, i+1) x [j, j+1)) with
// its colour premultiplied, channels 0..255.
struct DeviceVertex {
    double x = 0;
    double y = 0;
    double a = 0, r = 0, g = 0, b = 0;
    bool valid = false;
};

// A non-finite input or transformed position leaves valid false, so every triangle using this
// vertex is skipped. The colour is premultiplied: 0x80FF0000 gives a = 128, r = 255 * 128 / 255 =
// 128, g = b = 0.
DeviceVertex ToDevice(cairo_t* cr, const ColouredVertex& v) {
    DeviceVertex d;
    if (!std::isfinite(v.x) || !std::isfinite(v.y))
        return d;
    d.x = v.x;
    d.y = v.y;
    cairo_user_to_device(cr, &d.x, &d.y);
    if (!std::isfinite(d.x) || !std::isfinite(d.y))
        return d;
    const double alpha = (v.colour >> 24) / 255.0;
    d.a = v.colour >> 24;
    d.r = ((v.colour >> 16) & 0xFF) * alpha;
    d.g = ((v.colour >> 8) & 0xFF) * alpha;
    d.b = (v.colour & 0xFF) * alpha;
    d.valid = true;
    return d;
}

struct PixelBox {
    int left, top, right, bottom;  // right and bottom exclusive
};

// Barycentric weight of one vertex as a function of the pixel centre:
// weight = ax * x + ay * y + c, 1 on the vertex and 0 on the opposite edge.
struct Weight {
    double ax, ay, c;
    double At(double x, double y) const { return ax * x + ay * y + c; }
};

// The cross product of the edge with p - from is 0 on the edge and equals the signed area at the
// third vertex. Dividing by that area gives 1 there and a positive weight inside, whichever way
// the triangle winds.
Weight OppositeEdge(const DeviceVertex& from, const DeviceVertex& to, double area) {
    // cross(to - from, p - from) / area
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    return {-dy / area, dx / area, (dy * from.x - dx * from.y) / area};
}

void Rasterize(const DeviceVertex* v[3], const PixelBox& box, unsigned char* data, int stride) {
    const double area =
        (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
    // Every weight divides by the area, so degenerate triangles are skipped; the negated test also
    // skips a NaN area.
    if (!(std::fabs(area) > 1e-12))
        return;
    const Weight w[3] = {OppositeEdge(*v[1], *v[2], area), OppositeEdge(*v[2], *v[0], area),
                         OppositeEdge(*v[0], *v[1], area)};
    // The channels (alpha, red, green, blue) as functions of the pixel
    // centre: the vertex colours blended by the barycentric weights.
    Weight channels[4];
    // Because the three weights sum to 1, each blended channel is itself affine in the pixel
    // centre. Its coefficients are the weight coefficients summed with the vertex values as
    // factors.
    double DeviceVertex::*const members[4] = {&DeviceVertex::a, &DeviceVertex::r, &DeviceVertex::g,
                                              &DeviceVertex::b};
    for (int k = 0; k < 4; ++k) {
        channels[k] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const double c = v[i]->*members[k];
            channels[k].ax += w[i].ax * c;
            channels[k].ay += w[i].ay * c;
            channels[k].c += w[i].c * c;
        }
    }
    const double minY = std::min({v[0]->y, v[1]->y, v[2]->y});
    const double maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
    const double minX = std::min({v[0]->x, v[1]->x, v[2]->x});
    const double maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
    // Rows and columns whose pixel centres can lie inside.
    const int rowFirst = static_cast<int>(std::max<double>(box.top, std::ceil(minY - 0.5)));
    const int rowLast = static_cast<int>(std::min<double>(box.bottom - 1, std::floor(maxY - 0.5)));
    const double colFirst = std::max<double>(box.left, std::ceil(minX - 0.5));
    const double colLast = std::min<double>(box.right - 1, std::floor(maxX - 0.5));
    constexpr double kEdge = 1e-9;  // centres on an edge belong to the triangle
    for (int row = rowFirst; row <= rowLast; ++row) {
        const double cy = row + 0.5;
        // The span of x where every weight is >= 0.
        double lo = colFirst + 0.5, hi = colLast + 0.5;
        // Along a row each weight is linear in x: a positive slope raises lo, a negative one
        // lowers hi, and a flat weight that is negative empties the span.
        for (const Weight& e : w) {
            const double rest = e.ay * cy + e.c;
            if (e.ax > 0)
                lo = std::max(lo, (-kEdge - rest) / e.ax);
            else if (e.ax < 0)
                hi = std::min(hi, (-kEdge - rest) / e.ax);
            else if (rest < -kEdge)
                hi = lo - 1;
        }
        if (!(lo <= hi))
            continue;
        // Since lo and hi start at colFirst + 0.5 and colLast + 0.5, these columns stay inside the
        // box.
        const int first = static_cast<int>(std::ceil(lo - 0.5));
        const int last = static_cast<int>(std::floor(hi - 0.5));
        auto* pixels =
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row - box.top) * stride);
        // Each premultiplied channel is an affine function of the pixel
        // centre: its value at the first pixel, then one step per column.
        double value[4], step[4];
        for (int k = 0; k < 4; ++k) {
            value[k] = channels[k].At(first + 0.5, cy);
            step[k] = channels[k].ax;
        }
        for (int col = first; col <= last; ++col) {
            // Stepping accumulates rounding error, so alpha is clamped to 0..255 and each colour
            // to 0..alpha, keeping the stored value a valid premultiplied ARGB32 pixel.
            const double alpha = std::clamp(value[0], 0.0, 255.0);
            auto level = [alpha](double v) {
                return static_cast<uint32_t>(std::clamp(v, 0.0, alpha) + 0.5);
            };
            const uint32_t a = static_cast<uint32_t>(alpha + 0.5);
            pixels[col - box.left] = (a << 24) | (std::min(level(value[1]), a) << 16) |
                                     (std::min(level(value[2]), a) << 8) |
                                     std::min(level(value[3]), a);
            for (int k = 0; k < 4; ++k)
                value[k] += step[k];
        }
    }
}

}  // namespace

void FillShadedTriangleStrip(cairo_t* cr, std::span<const ColouredVertex> strip) {
    if (strip.size() < 3)
        return;
    std::vector<DeviceVertex> vertices;
    vertices.reserve(strip.size());
    for (const ColouredVertex& v : strip)
        vertices.push_back(ToDevice(cr, v));

    // The picture covers the pixels of the drawn triangles within the clip.
    double clipLeft, clipTop, clipRight, clipBottom;
    {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
        for (int i = 0; i < 4; ++i)
            cairo_user_to_device(cr, &xs[i], &ys[i]);
        clipLeft = *std::min_element(xs, xs + 4);
        clipRight = *std::max_element(xs, xs + 4);
        clipTop = *std::min_element(ys, ys + 4);
        clipBottom = *std::max_element(ys, ys + 4);
    }
    // Only triangles with three valid vertices widen the bounds; any records whether there was
    // one.
    double minX = clipRight, maxX = clipLeft, minY = clipBottom, maxY = clipTop;
    bool any = false;
    for (size_t i = 0; i + 2 < vertices.size(); ++i) {
        if (!vertices[i].valid || !vertices[i + 1].valid || !vertices[i + 2].valid)
            continue;
        for (size_t k = i; k < i + 3; ++k) {
            minX = std::min(minX, vertices[k].x);
            maxX = std::max(maxX, vertices[k].x);
            minY = std::min(minY, vertices[k].y);
            maxY = std::max(maxY, vertices[k].y);
        }
        any = true;
    }
    if (!any)
        return;
    // The bounds are rounded outward to whole pixels: x from 10.4 to 20.2 gives left 10 and right
    // 21, a picture 11 pixels wide.
    const PixelBox box{
        static_cast<int>(std::floor(std::max(minX, clipLeft))),
        static_cast<int>(std::floor(std::max(minY, clipTop))),
        static_cast<int>(std::ceil(std::min(maxX, clipRight))),
        static_cast<int>(std::ceil(std::min(maxY, clipBottom))),
    };
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.right - box.left, box.bottom - box.top);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return;
    }
    // cairo needs a flush before direct writes to the data and mark_dirty after them. The new
    // surface starts transparent, so pixels no triangle covers paint nothing.
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (size_t i = 0; i + 2 < vertices.size(); ++i) {
        const DeviceVertex* corner[3] = {&vertices[i], &vertices[i + 1], &vertices[i + 2]};
        if (corner[0]->valid && corner[1]->valid && corner[2]->valid)
            Rasterize(corner, box, data, stride);
    }
    cairo_surface_mark_dirty(picture);

    // The picture is in device pixels, so it is painted under the identity matrix at (box.left,
    // box.top) with nearest filtering, one picture pixel per device pixel. The caller's matrix is
    // then put back.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture, box.left, box.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_set_matrix(cr, &saved);
    cairo_surface_destroy(picture);
}
