// nimbulo-forecast-pictures: draws the fourteen weather condition pictures
// that templates, web pages and the desktop program show for the current
// weather, one transparent PNG per condition, in condition order:
//
//   0 sunny.png            5 heavy_rain.png    10 clear_night.png
//   1 partly_cloudy.png    6 fog.png           11 partly_cloudy_night.png
//   2 cloudy.png           7 snow.png          12 cloudy_night.png
//   3 heavy_cloudy.png     8 sleet.png         13 unknown.png
//   4 light_rain.png       9 thunderstorm.png
//
// Usage: nimbulo-forecast-pictures FOLDER [SIZE]
//   SIZE  picture width and height in pixels (default 64)
//
// Every shape is drawn on a 64-unit grid and scaled to SIZE. Shapes carry a
// darker outline so that they read on light and on dark pages alike.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGrid = 64.0;

struct Colour {
    double r, g, b;
};

constexpr Colour Hex(unsigned rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// A shape's fill and its outline.
struct Paint {
    Colour fill, line;
};

constexpr Paint kSun{Hex(0xFFC63A), Hex(0xD9820B)};
constexpr Paint kWhiteCloud{Hex(0xF4F6F9), Hex(0x7A8597)};
constexpr Paint kGreyCloud{Hex(0xC3CAD5), Hex(0x667084)};
constexpr Paint kDarkCloud{Hex(0x8A93A3), Hex(0x474F5E)};
constexpr Paint kDarkerCloud{Hex(0x646D7C), Hex(0x3A414D)};
constexpr Paint kNightCloud{Hex(0xB7C1D9), Hex(0x56628A)};
constexpr Paint kNightBackCloud{Hex(0x8C97B8), Hex(0x454F73)};
constexpr Paint kDrop{Hex(0x3D8FEF), Hex(0x1C5BB0)};
constexpr Paint kFlake{Hex(0xFFFFFF), Hex(0x4F86C9)};
constexpr Paint kFog{Hex(0xB3BAC6), Hex(0x667084)};
constexpr Paint kMoon{Hex(0xF6E7A6), Hex(0xAE9840)};
constexpr Paint kBolt{Hex(0xFFD43B), Hex(0xC77A00)};
constexpr Paint kQuestion{Hex(0x9AA3B3), Hex(0x454D5C)};

// Width of an outline in grid units: half of it shows outside the fill.
constexpr double kOutline = 3.0;

void SetColour(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Outlines and fills the current path: the outline first and the fill over
// it, so that overlapping parts of one shape show a single outer edge.
void OutlineAndFill(cairo_t* cr, const Paint& paint, double outline = kOutline) {
    cairo_set_line_width(cr, outline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColour(cr, paint.line);
    cairo_stroke_preserve(cr);
    SetColour(cr, paint.fill);
    cairo_fill(cr);
}

// Strokes the current path as a line of `width` with an outline around it.
void OutlinedLine(cairo_t* cr, const Paint& paint, double width, double outline = kOutline) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, width + outline);
    SetColour(cr, paint.line);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    SetColour(cr, paint.fill);
    cairo_stroke(cr);
}

void Circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

// A cloud whose middle is at (x, y); at scale 1 it is 46 units wide and 32
// high. The path is built in the scaled frame and stroked in the picture's
// own, so every cloud has the same outline width.
void Cloud(cairo_t* cr, double x, double y, double scale, const Paint& paint) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -32.5, -30.0);
    cairo_new_path(cr);
    Circle(cr, 17.0, 39.0, 7.0);  // rounded ends of the flat base
    Circle(cr, 48.0, 39.0, 7.0);
    cairo_rectangle(cr, 17.0, 32.0, 31.0, 14.0);
    Circle(cr, 22.5, 32.5, 9.0);  // the bumps, the middle one highest
    Circle(cr, 34.5, 26.0, 12.0);
    Circle(cr, 46.0, 33.5, 8.0);
    cairo_restore(cr);
    OutlineAndFill(cr, paint);
}

// A sun disc of radius r with eight rays.
void Sun(cairo_t* cr, double x, double y, double r) {
    cairo_new_path(cr);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4.0;
        cairo_move_to(cr, x + (r + 4.5) * std::cos(a), y + (r + 4.5) * std::sin(a));
        cairo_line_to(cr, x + (r + 4.5 + 0.45 * r) * std::cos(a),
                      y + (r + 4.5 + 0.45 * r) * std::sin(a));
    }
    OutlinedLine(cr, kSun, 3.0);
    cairo_new_path(cr);
    Circle(cr, x, y, r);
    OutlineAndFill(cr, kSun);
}

// A crescent Moon: the disc of radius r at (x, y) less a disc of radius
// `cut` whose centre lies `dx`, `dy` away. The outline follows the outer arc
// of the first disc and the inner arc of the second.
void Crescent(cairo_t* cr, double x, double y, double r, double dx, double dy, double cut) {
    const double d = std::hypot(dx, dy);
    const double towards = std::atan2(dy, dx);
    // Half-angles of the two intersection points, seen from each centre.
    const double alpha = std::acos((r * r + d * d - cut * cut) / (2 * r * d));
    const double gamma = std::acos((cut * cut + d * d - r * r) / (2 * cut * d));
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, towards + alpha, towards + 2 * kPi - alpha);
    cairo_arc_negative(cr, x + dx, y + dy, cut, towards + kPi + gamma, towards + kPi - gamma);
    cairo_close_path(cr);
    OutlineAndFill(cr, kMoon, 2.5);
}

// A four-pointed star of half-width s.
void Star(cairo_t* cr, double x, double y, double s) {
    const double inner = 0.3 * s;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - s);
    cairo_line_to(cr, x + inner, y - inner);
    cairo_line_to(cr, x + s, y);
    cairo_line_to(cr, x + inner, y + inner);
    cairo_line_to(cr, x, y + s);
    cairo_line_to(cr, x - inner, y + inner);
    cairo_line_to(cr, x - s, y);
    cairo_line_to(cr, x - inner, y - inner);
    cairo_close_path(cr);
    OutlineAndFill(cr, kMoon, 1.5);
}

// A falling drop: round at the bottom around (x, y), pointed `length` radii
// above, leaning with the wind.
void Drop(cairo_t* cr, double x, double y, double r, double length = 2.0) {
    const double lean = 0.3;  // radians
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, lean);
    const double tangent = std::asin(1.0 / length);  // where the sides meet the round part
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, r, -kPi / 2 + (kPi / 2 - tangent), 3 * kPi / 2 - (kPi / 2 - tangent));
    cairo_line_to(cr, 0, -length * r);
    cairo_close_path(cr);
    cairo_restore(cr);
    OutlineAndFill(cr, kDrop, 2.0);
}

// A six-armed snowflake; large ones have a short fork near the end of each
// arm (on small ones the forks would run together).
void Flake(cairo_t* cr, double x, double y, double arm) {
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        const double a = kPi / 2 + i * kPi / 3;
        const double cx = std::cos(a), sy = std::sin(a);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + arm * cx, y + arm * sy);
        if (arm < 6.0) {
            continue;
        }
        // The fork, from 60% of the arm outwards at 45 degrees either side.
        const double fx = x + 0.62 * arm * cx, fy = y + 0.62 * arm * sy;
        for (double side : {-1.0, 1.0}) {
            const double b = a + side * kPi / 4;
            cairo_move_to(cr, fx, fy);
            cairo_line_to(cr, fx + 0.32 * arm * std::cos(b), fy + 0.32 * arm * std::sin(b));
        }
    }
    OutlinedLine(cr, kFlake, 1.4, 2.0);
}

// A lightning bolt hanging from (x, y).
void Bolt(cairo_t* cr, double x, double y) {
    static constexpr double kPoints[][2] = {{2, 0},  {-7, 13}, {-1, 13}, {-5, 25},
                                            {10, 8}, {3, 8},   {9, 0}};
    cairo_new_path(cr);
    for (const auto& p : kPoints) {
        cairo_line_to(cr, x + p[0], y + p[1]);
    }
    cairo_close_path(cr);
    OutlineAndFill(cr, kBolt, 2.5);
}

// A band of fog from x0 to x1.
void FogBand(cairo_t* cr, double x0, double x1, double y) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    OutlinedLine(cr, kFog, 4.0, 2.5);
}

void QuestionMark(cairo_t* cr) {
    cairo_new_path(cr);
    cairo_arc(cr, 32, 22, 10, kPi, 2 * kPi + 0.45);
    cairo_curve_to(cr, 38, 31, 32, 32, 32, 39);
    cairo_line_to(cr, 32, 41);
    OutlinedLine(cr, kQuestion, 6.5);
    cairo_new_path(cr);
    Circle(cr, 32, 52, 4.5);
    OutlineAndFill(cr, kQuestion);
}

// The pictures, in condition order.
struct Picture {
    const char* name;
    void (*draw)(cairo_t*);
};

constexpr Picture kPictures[] = {
    {"sunny.png", [](cairo_t* cr) { Sun(cr, 32, 32, 13); }},
    {"partly_cloudy.png",
     [](cairo_t* cr) {
         Sun(cr, 25, 25, 9.5);
         Cloud(cr, 37, 41, 0.72, kWhiteCloud);
     }},
    {"cloudy.png",
     [](cairo_t* cr) {
         Cloud(cr, 40, 24, 0.62, kGreyCloud);
         Cloud(cr, 29, 38, 0.8, kWhiteCloud);
     }},
    {"heavy_cloudy.png",
     [](cairo_t* cr) {
         Cloud(cr, 40, 24, 0.62, kDarkerCloud);
         Cloud(cr, 29, 38, 0.8, kDarkCloud);
     }},
    {"light_rain.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 25, 0.82, kWhiteCloud);
         Drop(cr, 20, 50, 3.0);
         Drop(cr, 32, 55, 3.0);
         Drop(cr, 44, 50, 3.0);
     }},
    {"heavy_rain.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 23, 0.82, kDarkCloud);
         Drop(cr, 17, 46, 3.2, 2.8);
         Drop(cr, 31, 46, 3.2, 2.8);
         Drop(cr, 45, 46, 3.2, 2.8);
         Drop(cr, 23, 58, 3.2, 2.8);
         Drop(cr, 37, 58, 3.2, 2.8);
     }},
    {"fog.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 23, 0.78, kGreyCloud);
         FogBand(cr, 11, 42, 44);
         FogBand(cr, 21, 53, 51);
         FogBand(cr, 13, 45, 58);
     }},
    {"snow.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 23, 0.82, kWhiteCloud);
         Flake(cr, 19, 46, 6.5);
         Flake(cr, 45, 46, 6.5);
         Flake(cr, 32, 55, 6.5);
     }},
    {"sleet.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 23, 0.82, kWhiteCloud);
         Drop(cr, 17, 47, 3.0);
         Flake(cr, 31, 47, 5.0);
         Drop(cr, 45, 47, 3.0);
         Flake(cr, 23, 57, 5.0);
         Drop(cr, 39, 58, 3.0);
     }},
    {"thunderstorm.png",
     [](cairo_t* cr) {
         Cloud(cr, 32, 23, 0.82, kDarkCloud);
         Drop(cr, 17, 50, 3.0);
         Drop(cr, 47, 50, 3.0);
         Bolt(cr, 29, 35);
     }},
    {"clear_night.png",
     [](cairo_t* cr) {
         Crescent(cr, 29, 34, 19, 10, -8, 16);
         Star(cr, 45, 21, 4.0);
         Star(cr, 55, 38, 3.0);
     }},
    {"partly_cloudy_night.png",
     [](cairo_t* cr) {
         Crescent(cr, 23, 24, 14, 7, -6, 12);
         Star(cr, 49, 13, 3.0);
         Cloud(cr, 37, 40, 0.72, kNightCloud);
     }},
    {"cloudy_night.png",
     [](cairo_t* cr) {
         Star(cr, 11, 16, 3.0);
         Star(cr, 22, 7, 2.2);
         Cloud(cr, 40, 24, 0.62, kNightBackCloud);
         Cloud(cr, 29, 38, 0.8, kNightCloud);
     }},
    {"unknown.png", [](cairo_t* cr) { QuestionMark(cr); }},
};

bool WritePicture(const Picture& picture, const std::filesystem::path& folder, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size / kGrid, size / kGrid);
    picture.draw(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    const std::string path = (folder / picture.name).string();
    const cairo_status_t written =
        drawn == CAIRO_STATUS_SUCCESS ? cairo_surface_write_to_png(surface, path.c_str()) : drawn;
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "nimbulo-forecast-pictures: %s: %s\n", path.c_str(),
                     cairo_status_to_string(written));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [SIZE]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int size = argc > 2 ? std::atoi(argv[2]) : 64;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "%s: SIZE must be 16 to 1024\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], folder.c_str(), error.message().c_str());
        return 1;
    }
    for (const Picture& picture : kPictures) {
        if (!WritePicture(picture, folder, size)) {
            return 1;
        }
    }
    return 0;
}
