/*
 * Tests the rasterizer's drawing primitives by rendering each drawing into an image through the
 * fixture and reading the pixels back, mostly with At in y-up coordinates. Each Draw call renders
 * a new back-buffer-sized image, and Start rebuilds the rasterizer, so later draws in a test use
 * the new device type, multisample and size. Boxes are written as {bottom, left, right, top}, as
 * the rotation and exclusion cases show.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "RasterFixture.h"
#include "graph/raster/GradientTexture.h"
#include "graph/raster/TextureCache.h"

namespace {

// A NaN coordinate makes the primitives skip every segment or triangle that uses that point.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Primitives = RasterFixture;

TEST_F(Primitives, FillsInsideTheBoxOnlyAndKeepsStraightColourAndAlpha) {
    Draw([](CRenderPass& pass) {
        pass.FillRoundRect({10, 10, 50, 40}, 0xFF2040C0, 0);
        pass.FillRoundRect({60, 60, 100, 100}, 0x80FF0000, 0);
    });
    EXPECT_EQ(At(30, 25), 0xFF2040C0u);
    // Left of the box's left edge at 10.
    EXPECT_EQ(At(5, 25), kBlank);
    // Above the top edge at 40.
    EXPECT_EQ(At(30, 45), kBlank);
    // Half-transparent red over the transparent clear: straight red, alpha
    // 128 (as the PNG output keeps it).
    EXPECT_EQ(At(80, 80), 0x80FF0000u);
    // Where the two overlap, the second is blended over the first.
    Draw([](CRenderPass& pass) {
        pass.FillRoundRect({0, 0, 40, 40}, 0xFF0000FF, 0);
        pass.FillRoundRect({0, 0, 40, 40}, 0x80FF0000, 0);
    });
    // Blending alpha 128 over opaque blue: red is about 255 * 128 / 255 = 128, and blue keeps 255
    // * 127 / 255 = 127.
    const uint32_t blend = At(20, 20);
    EXPECT_EQ(Alpha(blend), 255);
    EXPECT_NEAR(Red(blend), 128, 1);
    EXPECT_NEAR(Blue(blend), 127, 1);
}

TEST_F(Primitives, RoundedCornersLeaveTheCornerEmpty) {
    Draw([](CRenderPass& pass) {
        pass.FillRoundRect({10, 10, 70, 70}, 0xFF000000, 20);
        pass.StrokeRoundRect({90, 90, 150, 110}, 2, 0xFF000000, 8);
    });
    // (12, 12) lies about 25.5 from the corner centre (30, 30), which is beyond the radius of 20.
    EXPECT_EQ(At(12, 12), kBlank);  // outside the quarter circle
    EXPECT_EQ(At(40, 40), 0xFF000000u);
    EXPECT_EQ(Alpha(At(40, 11)), 255);  // straight edge between the corners
    // Same distance from the top-right corner's centre (50, 50), so the corner is left empty.
    EXPECT_EQ(Alpha(At(68, 68)), 0);
    // The outline: the edges drawn, the inside and the corner not.
    EXPECT_GT(Alpha(At(120, 110)), 100);
    EXPECT_GT(Alpha(At(90, 100)), 100);
    // The middle of the stroked box is left empty, because StrokeRoundRect draws only the outline.
    EXPECT_EQ(At(120, 100), kBlank);
    EXPECT_EQ(Alpha(At(91, 109)), 0);
}

TEST_F(Primitives, AntialiasingFollowsTheMultisampleTypeAndTheLineFlag) {
    // Counts the pixels that are only partly covered, over the whole 160 x 120 buffer; only
    // antialiasing produces them.
    auto countPartial = [&] {
        int partial = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                partial += Alpha(At(x, y)) > 0 && Alpha(At(x, y)) < 255;
        return partial;
    };
    const std::vector<RenderPoint> diagonal = {{10, 10}, {150, 70}};
    auto circle = [](CRenderPass& pass) { pass.FillRoundRect({20, 20, 100, 100}, 0xFF000000, 40); };
    Draw(circle);
    EXPECT_EQ(countPartial(), 0) << "multisample 0: aliased fills";
    Draw([&](CRenderPass& pass) { pass.Polyline(diagonal, 2, 0xFF000000, 0xFFFFFFFF, false); });
    EXPECT_EQ(countPartial(), 0);
    Draw([&](CRenderPass& pass) { pass.Polyline(diagonal, 2, 0xFF000000, 0xFFFFFFFF, true); });
    EXPECT_GT(countPartial(), 20) << "the line's own flag";

    // Multisample 2 makes fills and lines antialiased even when the line's own flag is false.
    Start(1, 2);
    Draw(circle);
    EXPECT_GT(countPartial(), 20) << "multisample 2: antialiased fills";
    Draw([&](CRenderPass& pass) { pass.LineList(diagonal, 2, 0xFF000000, false); });
    EXPECT_GT(countPartial(), 20);
}

TEST_F(Primitives, SoftwareDeviceDrawsLinesThreeTimesWithAThirdOfTheAlpha) {
    // Device type 3 draws polylines as three strokes.
    Start(3, 0);
    Draw([](CRenderPass& pass) {
        const std::vector<RenderPoint> line = {{10, 50}, {150, 50}};
        pass.Polyline(line, 10, 0xFF000000, 0xFFFFFFFF, false);
    });
    // Centre: covered by the three strokes of alpha 85 each.
    const int centre = Alpha(At(80, 50));
    // Each stroke leaves 170/255 of what lay below, so in integer steps 170, 113, 75 remain and
    // alpha is 255 - 75 = 180.
    EXPECT_NEAR(centre, 255 - 255 * 170 / 255 * 170 / 255 * 170 / 255, 3);
    // 3 pixels off the axis: only the widest stroke (8 pixels) reaches.
    EXPECT_EQ(Alpha(At(80, 53)), 85);
    // Six pixels off the axis lies outside every stroke.
    EXPECT_EQ(Alpha(At(80, 56)), 0);

    // Line lists (axes, grids, ticks) are drawn once, in their full colour.
    Draw([](CRenderPass& pass) {
        const std::vector<RenderPoint> list = {{10, 50}, {150, 50}};
        pass.LineList(list, 10, 0xFF000000, false);
    });
    EXPECT_EQ(Alpha(At(80, 50)), 255);
    // Four pixels off still lies within the half-width of 5.
    EXPECT_EQ(Alpha(At(80, 54)), 255);
}

TEST_F(Primitives, NaNBreaksLinesAndSkipsTheirSegments) {
    Draw([](CRenderPass& pass) {
        const std::vector<RenderPoint> line = {{10, 20}, {30, 20}, {kNaN, 20}, {50, 20}, {70, 20}};
        pass.Polyline(line, 3, 0xFF000000, 0xFFFFFFFF, false);
        // As pairs: (10,60)-(30,60), (40,NaN)-(60,60), (80,60)-(100,60); only the middle pair is
        // dropped.
        const std::vector<RenderPoint> list = {{10, 60}, {30, 60}, {40, kNaN},
                                               {60, 60}, {80, 60}, {100, 60}};
        pass.LineList(list, 3, 0xFF000000, false);
    });
    EXPECT_EQ(Alpha(At(20, 20)), 255);
    // Both segments touching the NaN point are skipped, so the gap runs from 30 to 50.
    EXPECT_EQ(At(40, 20), kBlank);
    EXPECT_EQ(Alpha(At(60, 20)), 255);
    EXPECT_EQ(Alpha(At(20, 60)), 255);
    EXPECT_EQ(At(50, 60), kBlank);  // the pair holding the NaN
    EXPECT_EQ(Alpha(At(90, 60)), 255);
}

// Bit i of the pattern, counted from the low bit, switches pixel step i mod 32 along the line from
// x 0. With 0x00FF00FF that gives on 0-7 and 16-23, off 8-15 and 24-31.
TEST_F(Primitives, PatternBitsMarkPixelStepsAlongTheLine) {
    const struct {
        uint32_t pattern;
        int on[3];
        int off[3];
    } cases[] = {
        {0x0000FFFF, {2, 13, 34}, {18, 29, 50}},  // 16 on, 16 off
        {0xFFFF0000, {18, 29, 50}, {2, 13, 34}},  // the opposite phase
        {0x00FF00FF, {2, 17, 36}, {10, 28, 44}},  // 8 on, 8 off
        {0xFFFFFFFF, {2, 18, 50}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        Draw([&](CRenderPass& pass) {
            const std::vector<RenderPoint> line = {{0, 50}, {150, 50}};
            pass.Polyline(line, 1, 0xFF000000, c.pattern, false);
        });
        for (int x : c.on)
            EXPECT_EQ(Alpha(At(x, 50)), 255) << x;
        for (int x : c.off) {
            // The all-on case leaves off[] zero-filled, and x 0 is skipped as an unused slot.
            if (x != 0) {
                EXPECT_EQ(At(x, 50), kBlank) << x;
            }
        }
    }
    Draw([](CRenderPass& pass) {
        const std::vector<RenderPoint> line = {{0, 50}, {150, 50}};
        pass.Polyline(line, 1, 0xFF000000, 0, false);
    });
    Ink ink;
    // InkBounds counts only pixels of alpha 128 or more, so nothing at all was drawn.
    EXPECT_FALSE(InkBounds(ink)) << "an empty pattern draws nothing";
}

TEST_F(Primitives, ArcRunsCounterClockwiseFromTheFirstAngle) {
    Draw([](CRenderPass& pass) { pass.Arc(80, 60, 40, 0, 90, 3, 0xFF000000); });
    // At 45 degrees the arc passes (80 + 28.28, 60 + 28.28), which rounds to (108, 88).
    const double r45 = 40 / std::sqrt(2.0);
    EXPECT_EQ(
        Alpha(At(static_cast<int>(std::lround(80 + r45)), static_cast<int>(std::lround(60 + r45)))),
        255);
    EXPECT_GT(Alpha(At(120, 61)), 100);  // 0 degrees: to the right
    // In y-up space 90 degrees points up, so the arc runs counter-clockwise.
    EXPECT_GT(Alpha(At(81, 99)), 100);   // 90 degrees: up
    EXPECT_EQ(At(40, 60), kBlank);       // 180 degrees: not part of the arc
    EXPECT_EQ(At(80, 20), kBlank);
}

TEST_F(Primitives, GradientRectRunsFromTheFirstColourLeftOrBottom) {
    Draw([](CRenderPass& pass) {
        pass.GradientRect(0xFF000000, 0xFFFF0000, 0, {0, 0, 100, 50});
        // Direction 1 runs bottom to top over the box from y 60 to 120.
        pass.GradientRect(0xFF0000FF, 0xFF00FF00, 1, {60, 0, 100, 120});
    });
    EXPECT_LE(Red(At(0, 25)), 2);
    EXPECT_NEAR(Red(At(50, 25)), 128, 2);
    EXPECT_GE(Red(At(99, 25)), 250);
    // One row above the box bottom of a 60-row gradient: 255 * 59 / 60 = 250 blue.
    EXPECT_NEAR(Blue(At(10, 61)), 255 * 59 / 60, 3);  // near the bottom: colour a
    EXPECT_NEAR(Green(At(10, 119)), 251, 3);
    // Half way up the box gives about half green.
    EXPECT_NEAR(Green(At(10, 90)), 128, 3);
}

TEST_F(Primitives, TriangleStripInterpolatesVertexColoursAndSkipsNaNTriangles) {
    Draw([](CRenderPass& pass) {
        const std::vector<ColouredVertex> strip = {
            {10, 10, 0xFFFF0000},   {10, 100, 0xFF00FF00},   {100, 10, 0xFF0000FF},
            {100, 100, 0xFFFF0000}, {kNaN, 100, 0xFF000000}, {150, 10, 0xFF000000},
        };
        pass.TriangleStrip(strip);
    });
    // Barycentric blend at a point of the first triangle: (10,10) red,
    // (10,100) green, (100,10) blue; at (40, 40) the weights are 1/3 each.
    const uint32_t middle = At(40, 40);
    EXPECT_EQ(Alpha(middle), 255);
    EXPECT_NEAR(Red(middle), 85, 6);
    EXPECT_NEAR(Green(middle), 85, 6);
    EXPECT_NEAR(Blue(middle), 85, 6);
    // Second triangle (green, blue, red at (100,100)): near its red corner.
    EXPECT_GT(Red(At(95, 95)), 200);
    // Triangles touching the NaN vertex are skipped.
    EXPECT_EQ(At(120, 30), kBlank);
}

// A filled series: each column joined to the bottom, color1 at the bottom
// and color2 at the curve, two thin triangles per column.
TEST_F(Primitives, TriangleStripOfThinColumnsLeavesNoSeamAndShadesEachColumn) {
    Start(1, 2);  // antialiasing does not change the shaded triangles
    std::vector<ColouredVertex> strip;
    std::vector<RenderPoint> curve;
    // The step 1.75 is exact in binary floating point, so the column positions are exact as they
    // add up.
    for (float x = 10; x < 151; x += 1.75f) {
        // Flat at 70 up to x = 60, then waving.
        const float top = x <= 60 ? 70.0f : 70.0f + 35.0f * std::sin((x - 60) / 7);
        strip.push_back({x, 10, 0xFF0000FF});
        strip.push_back({x, top, 0xFFFF0000});
        curve.push_back({x, top});
    }
    Draw([&](CRenderPass& pass) { pass.TriangleStrip(strip); });
    int gaps = 0, spills = 0;
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        // For each whole pixel column between two curve points, the top is interpolated linearly
        // between them.
        for (int x = static_cast<int>(std::ceil(curve[i].x)); x < curve[i + 1].x; ++x) {
            const float t = (x - curve[i].x) / (curve[i + 1].x - curve[i].x);
            const float top = curve[i].y + t * (curve[i + 1].y - curve[i].y);
            for (int y = 0; y < 120; ++y) {
                // Rows within 0.01 of the interpolated top are on the edge and are counted neither
                // as gaps nor as spills.
                if (y >= 10 && y < top - 0.01f)
                    gaps += Alpha(At(x, y)) != 255;
                else if (y < 10 || y > top + 0.01f)
                    spills += At(x, y) != kBlank;
            }
        }
    }
    EXPECT_EQ(gaps, 0) << "pixels inside the strip not filled";
    EXPECT_EQ(spills, 0) << "pixels outside the strip filled";
    // Where the curve is flat the colour runs straight from bottom to top.
    for (const int y : {10, 25, 40, 55, 70}) {
        const uint32_t pixel = At(35, y);
        // At x 35 the top is 70, so red runs from 0 at y 10 to 255 at y 70, for example 127.5 at y
        // 40.
        EXPECT_NEAR(Red(pixel), 255.0 * (y - 10) / 60, 1) << y;
        EXPECT_NEAR(Blue(pixel), 255.0 * (70 - y) / 60, 1) << y;
    }
}

TEST_F(Primitives, TriangleStripBlendsPremultipliedAndFollowsTheTransform) {
    Draw([](CRenderPass& pass) {
        // Transparent red at the bottom, opaque blue at the top: half way
        // up, blue at half alpha without any red.
        const ColouredVertex fade[] = {
            {10, 10, 0x00FF0000}, {10, 110, 0xFF0000FF}, {150, 10, 0x00FF0000}};
        // Half way up, the blue vertex weighs 0.5 and gives alpha 128. The red vertices carry no
        // colour once premultiplied, so red stays 0 and blue 255 after unpremultiplying; straight
        // interpolation would mix in red.
        pass.TriangleStrip(fade);
        // The rotation stays active until turn goes out of scope at the end of the lambda.
        CRenderPass::CRotation turn(pass, 90, 50, 50);
        // A square at x 100..110, y 60..70 turned about (50, 50): x 30..40,
        // y 100..110.
        const ColouredVertex square[] = {{100, 60, 0xFF00C000},
                                         {110, 60, 0xFF00C000},
                                         {100, 70, 0xFF00C000},
                                         {110, 70, 0xFF00C000}};
        pass.TriangleStrip(square);
    });
    const uint32_t half = At(20, 60);
    EXPECT_NEAR(Alpha(half), 128, 1);
    EXPECT_EQ(Red(half), 0);
    EXPECT_EQ(Blue(half), 255);
    EXPECT_EQ(At(35, 105), 0xFF00C000u);
    // The square's own, unturned place stays empty.
    EXPECT_EQ(At(105, 65), kBlank);
}

// The shadow under an opaque background is drawn around it only: the
// pixels must be those of the whole shadow covered by the background.
TEST_F(Primitives, ExclusionLeavesOutOnlyPixelsAnOpaqueFillCovers) {
    const struct {
        int multisample;
        D3DGBox box;
        float radius;
    } cases[] = {
        {0, {20.3f, 15.6f, 130.2f, 95.7f}, 0},
        {2, {20.3f, 15.6f, 130.2f, 95.7f}, 6},
        {2, {20, 15, 130, 95}, 12.5f},
        {2, {40, 60, 70, 44}, 6},  // too small for a hole
    };
    for (const auto& c : cases) {
        Start(1, c.multisample);
        auto picture = [&](bool exclude) {
            Draw([&](CRenderPass& pass) {
                // The shadow starts 8 below and right and 2 left and above the box, then shrinks
                // by 0.45 per side on each of 20 passes of alpha 5.
                D3DGBox shadow{c.box.bottom - 8, c.box.left - 2, c.box.right + 8, c.box.top + 2};
                std::optional<CRenderPass::CExclusion> hidden;
                if (exclude)
                    hidden.emplace(pass, c.box, c.radius);
                for (int i = 0; i < 20; ++i) {
                    pass.FillRoundRect(shadow, 0x05000000, c.radius);
                    shadow = {shadow.bottom + 0.45f, shadow.left + 0.45f, shadow.right - 0.45f,
                              shadow.top - 0.45f};
                }
                hidden.reset();
                pass.FillRoundRect(c.box, 0xFFE0E8F0, c.radius);
            });
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    pixels.push_back(At(x, y));
            return pixels;
        };
        const std::vector<uint32_t> whole = picture(false);
        const std::vector<uint32_t> around = picture(true);
        int differ = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differ += whole[i] != around[i];
        // Every one of the 160 x 120 pixels must match, whether or not the exclusion is used.
        EXPECT_EQ(differ, 0) << c.multisample << " " << c.radius;
        const int belowX = static_cast<int>((c.box.left + c.box.right) / 2);
        // Four rows below the box bottom, where only the shadow lies.
        const int belowY = static_cast<int>(c.box.bottom) - 4;
        EXPECT_NE(whole[static_cast<size_t>(belowY * 160 + belowX)], kBlank)
            << "the shadow shows below";
    }
}

TEST_F(Primitives, RotationTurnsCounterClockwiseAndIsRestored) {
    Draw([](CRenderPass& pass) {
        {
            // The block ends the rotation, so the blue box is drawn unturned.
            CRenderPass::CRotation turn(pass, 90, 50, 50);
            pass.FillRoundRect({10, 60, 70, 20}, 0xFFFF0000, 0);  // x 60..70, y 10..20
        }
        pass.FillRoundRect({10, 100, 110, 20}, 0xFF0000FF, 0);
    });
    // (65, 15) turned 90 degrees about (50, 50) lands on (85, 65).
    EXPECT_EQ(At(85, 65), 0xFFFF0000u);
    EXPECT_EQ(At(65, 15), kBlank);
    EXPECT_EQ(At(105, 15), 0xFF0000FFu);
}

// The texture generator's formula, restated here from its definition.
uint32_t ExpectedGradient(uint32_t c1, uint32_t c2, int n, int degrees, int column, int row) {
    // p projects the pixel's offset from the centre onto the direction, with rows flipped to point
    // up; p never exceeds n/sqrt(2), so t stays within 0..1.
    const double d = degrees * M_PI / 180;
    const double p = (column - n / 2.0) * std::cos(d) + (n / 2.0 - row) * std::sin(d);
    const double t = 0.5 - p / (n * std::sqrt(2.0));
    uint32_t result = 0;
    for (int shift : {24, 16, 8, 0}) {
        const int a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        // Each channel moves from c1 toward c2 by (b - a) * t, truncated toward zero. For example,
        // direction 0, n 64, column 0 gives p = -32 and t = 0.854.
        result |= static_cast<uint32_t>(a + static_cast<int>((b - a) * t)) << shift;
    }
    return result;
}

TEST_F(Primitives, GradientTextureFollowsItsFormulaAtCornersAndCentre) {
    const struct {
        uint32_t c1, c2;
        int direction, size, side;
    } cases[] = {
        {0xFFFF0000, 0xFF0000FF, 0, 64, 64},
        {0xFF102030, 0xFFF0E0D0, 45, 100, 100},
        {0xFF00FF00, 0xFF000000, 90, 8, 128},      // too small: 128
        {0xFFFFFFFF, 0xFF000000, 200, 5000, 128},  // too large: 128
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        // A 140 x 140 buffer holds the largest texture side, 128.
        Start(1, 0, 140, 140);
        std::string name;
        Draw([&](CRenderPass& pass) {
            name = pass.GradientTexture(c.c1, c.c2, c.direction, c.size);
            // A second call with the same arguments returns the same texture name.
            EXPECT_EQ(pass.GradientTexture(c.c1, c.c2, c.direction, c.size), name);
            // Tiled at its own size: texture row r lands on y-up row side-1-r.
            pass.TexturedRect(name, 0, false,
                              {-1, 0, static_cast<float>(c.side), static_cast<float>(c.side - 1)});
        });
        // Start rebuilt the rasterizer, so this single texture comes from the two calls above.
        EXPECT_EQ(m_raster->Textures().Size(), 1u) << "equal gradients share one texture";
        const int n = c.side;
        for (auto [column, row] : {std::pair{0, 0},
                                   {n - 1, 0},
                                   {0, n - 1},
                                   {n - 1, n - 1},
                                   {n / 2, n / 2},
                                   {n / 4, 3 * n / 4}}) {
            // Texture row r lands on y-up row n - 1 - r, so the row is flipped back before
            // comparing.
            EXPECT_EQ(At(column, n - 1 - row),
                      ExpectedGradient(c.c1, c.c2, n, c.direction, column, row))
                << column << "," << row;
        }
    }
    EXPECT_EQ(GradientSide(16), 16);
    EXPECT_EQ(GradientSide(1024), 1024);
    // Sides from 16 up to 1024 are kept; anything larger becomes 128, and the case with size 8
    // shows that too small also becomes 128.
    EXPECT_EQ(GradientSide(1025), 128);
}

TEST_F(Primitives, AFailingDrawingStopsTheRenderingWithCode15) {
    const int id =
        Image(100, 100,
              {[](CRenderPass& pass) {
                   pass.FillRoundRect({0, 0, 10, 10}, 0xFF000000, 0);
               },
               [](CRenderPass&) { throw std::runtime_error("Unable to create font."); }});
    // The first drawing succeeds and the second throws; the exception is reported as code 15, with
    // its text after "Error 0:".
    const auto [code, message] = Thrown([&] { m_raster->Render(id); });
    EXPECT_EQ(code, 15);
    EXPECT_EQ(message, "Error in rendering process. Error 0: Unable to create font.");
    // An unknown image id gives code 3.
    EXPECT_EQ(Thrown([&] { m_raster->Render(99); }).first, 3);
    // A zero-sized textured box is refused.
    const int zero =
        Image(100, 100, {[](CRenderPass& pass) {
                  // The box {5, 5, 5, 9} has left and right both at 5, so its width is zero.
                  pass.TexturedRect(pass.GradientTexture(0xFF000000, 0xFFFFFFFF, 0, 16), 0, true,
                                    {5, 5, 5, 9});
              }});
    EXPECT_EQ(Thrown([&] { m_raster->Render(zero); }).second,
              "Error in rendering process. Error 0: A texture scale is null (su=0 or sv=0).");
}

TEST_F(Primitives, ImagesDrawInTheBottomLeftCornerClearedEachTime) {
    const int small =
        Image(50, 40, {[](CRenderPass& pass) {
                  // FlipBase is the image height minus one.
                  EXPECT_EQ(pass.FlipBase(), 39);
                  pass.FillRoundRect({-100, -100, 500, 500}, 0xFF00FF00, 0);  // cut to the image
              }});
    ASSERT_EQ(m_raster->Render(small), 1);
    // ReadPixel counts rows top-down, so the 50 x 40 image occupies columns 0..49 and rows 80..119
    // of the 160 x 120 buffer.
    EXPECT_EQ(m_raster->ReadPixel(0, 119), 0xFF00FF00u);
    EXPECT_EQ(m_raster->ReadPixel(49, 80), 0xFF00FF00u);
    EXPECT_EQ(m_raster->ReadPixel(50, 80), kBlank);
    // The row just above the image stays blank, so the oversized fill was cut to the image.
    EXPECT_EQ(m_raster->ReadPixel(49, 79), kBlank);
    const int empty = Image(50, 40, {});
    ASSERT_EQ(m_raster->Render(empty), 1);
    // Rendering an image with no drawings clears the area that the previous image painted.
    EXPECT_EQ(m_raster->ReadPixel(0, 119), kBlank);
}

}  // namespace
