/*
 * Draws one frame of a 3-D spin of a flat picture, approximating the perspective mapping with
 * affine pieces. DrawSpinFrame clears the target to white and projects the corners of a 12 by 12
 * grid of triangles over the rotated rectangle. It fills each visible screen triangle with the
 * picture through a shared pattern whose matrix maps that triangle back onto its part of the
 * picture. The target's state is saved and restored around all of it.
 */
#include "graph/raster/SpinFrames.h"

#include <cmath>
#include <numbers>

namespace {

// The rectangle is split into a grid of small triangles, each drawn with an
// affine mapping of the picture: close enough to the true projective
// mapping at this size.
constexpr int kGrid = 12;
// Points less than one unit in front of the camera, or behind it, are not projected, and their
// triangles are dropped.
constexpr double kNearPlane = 1.0;
constexpr double kMinArea = 0.1;  // twice the area in square pixels

struct Projected {
    double x, y;
    bool visible;
};

}  // namespace

void DrawSpinFrame(cairo_t* target, cairo_surface_t* picture, int width, int height, int k) {
    const double pi = std::numbers::pi;
    cairo_save(target);
    cairo_identity_matrix(target);
    cairo_set_source_rgba(target, 1, 1, 1, 1);
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_paint(target);
    cairo_set_operator(target, CAIRO_OPERATOR_OVER);

    // At k = 0 the distance puts half the height at the edge of the pi/4 vertical field of view,
    // so the picture fills it. At k = 180 the camera is 2000 units further back.
    const double ax = 2.0 * k * pi / 180, ay = k * pi / 180, az = k * pi / 180;
    const double tanHalf = std::tan(pi / 8);
    const double distance = (height / 2.0) / tanHalf + 2000 * std::sin(k * pi / 360);
    const double aspect = static_cast<double>(width) / height;
    const int pictureWidth = cairo_image_surface_get_width(picture);
    const int pictureHeight = cairo_image_surface_get_height(picture);

    // Projects the rectangle point (u, v) (0..1 from the top-left corner).
    auto project = [&](double u, double v) {
        // The picture lies in the z = 0 plane with y up: (0, 0) becomes (-width / 2, height / 2).
        double x = (u - 0.5) * width, y = (0.5 - v) * height, z = 0;
        // About the horizontal axis, then the vertical, then the viewing one.
        double y1 = y * std::cos(ax) - z * std::sin(ax);
        double z1 = y * std::sin(ax) + z * std::cos(ax);
        double x2 = x * std::cos(ay) + z1 * std::sin(ay);
        double z2 = -x * std::sin(ay) + z1 * std::cos(ay);
        double x3 = x2 * std::cos(az) - y1 * std::sin(az);
        double y3 = x2 * std::sin(az) + y1 * std::cos(az);
        const double depth = z2 + distance;
        if (depth < kNearPlane)
            return Projected{0, 0, false};
        // The perspective divide gives -1..1 across the view, with x scaled by the aspect ratio.
        // The next line turns these into pixels with y pointing down.
        const double nx = x3 / (depth * tanHalf * aspect);
        const double ny = y3 / (depth * tanHalf);
        return Projected{(nx + 1) / 2 * width, (1 - ny) / 2 * height, true};
    };

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // PAD repeats edge pixels, so bilinear sampling at the rectangle's border does not blend in
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            const double u0 = static_cast<double>(column) / kGrid, u1 = (column + 1.0) / kGrid;
            const double v0 = static_cast<double>(row) / kGrid, v1 = (row + 1.0) / kGrid;
            const double cell[2][3][2] = {{{u0, v0}, {u1, v0}, {u1, v1}},
                                          {{u0, v0}, {u1, v1}, {u0, v1}}};
            for (const auto& triangle : cell) {
                Projected p[3];
                bool visible = true;
                for (int i = 0; i < 3; ++i) {
                    p[i] = project(triangle[i][0], triangle[i][1]);
                    visible = visible && p[i].visible;
                }
                // Triangles seen edge-on cover no pixel; their mapping would
                // be near-singular, which the rasterizer cannot sample.
                const double area =
                    (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
                if (!visible || std::fabs(area) < kMinArea)
                    continue;
                // Affine map from picture pixels to the screen triangle.
                const double sx[3] = {triangle[0][0] * pictureWidth, triangle[1][0] * pictureWidth,
                                      triangle[2][0] * pictureWidth};
                const double sy[3] = {triangle[0][1] * pictureHeight,
                                      triangle[1][1] * pictureHeight,
                                      triangle[2][1] * pictureHeight};
                cairo_matrix_t toScreen;
                cairo_matrix_t fromPicture;
                // Each matrix maps the unit triangle (0,0), (1,0), (0,1) onto the corners:
                // fromPicture onto picture pixels, toScreen onto projected points.
                cairo_matrix_init(&fromPicture, sx[1] - sx[0], sy[1] - sy[0], sx[2] - sx[0],
                                  sy[2] - sy[0], sx[0], sy[0]);
                cairo_matrix_init(&toScreen, p[1].x - p[0].x, p[1].y - p[0].y, p[2].x - p[0].x,
                                  p[2].y - p[0].y, p[0].x, p[0].y);
                // pattern space = fromPicture * inverse(toScreen) applied to
                // screen points.
                if (cairo_matrix_invert(&toScreen) != CAIRO_STATUS_SUCCESS)
                    continue;
                cairo_matrix_t screenToPicture;
                // cairo_matrix_multiply applies its first argument first. A screen point therefore
                // goes back to the unit triangle and then into the picture, the user-to-pattern
                // direction a cairo pattern matrix expects.
                cairo_matrix_multiply(&screenToPicture, &toScreen, &fromPicture);
                cairo_pattern_set_matrix(pattern, &screenToPicture);
                cairo_new_path(target);
                cairo_move_to(target, p[0].x, p[0].y);
                cairo_line_to(target, p[1].x, p[1].y);
                cairo_line_to(target, p[2].x, p[2].y);
                cairo_close_path(target);
                cairo_set_source(target, pattern);
                cairo_fill(target);
            }
        }
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(target);
}
