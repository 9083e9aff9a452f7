#include "RasterFixture.h"

namespace {

class Text : public RasterFixture {
  protected:
    FontStyle Font(int size, uint32_t colour = 0xFF000000) {
        FontStyle font;
        font.face = "Arial";
        font.size = size;
        font.colour = colour;
        return font;
    }
    TextSize Measure(const std::string& text, const FontStyle& font) {
        TextSize size;
        Draw([&](CRenderPass& pass) { size = pass.MeasureText(text, font); });
        return size;
    }
};

TEST_F(Text, ALineIsAsHighAsTheFontSizeAndLineFeedsBreakLines) {
    for (int size : {10, 16, 24, 40}) {
        SCOPED_TRACE(size);
        const TextSize one = Measure("Hg", Font(size));
        EXPECT_NEAR(one.height, size, 1);
        const TextSize two = Measure("Hg\nHg", Font(size));
        EXPECT_NEAR(two.height, 2 * size, 2);
        EXPECT_EQ(two.width, one.width);
    }
    // The width is counted 2 pixels wider than the text.
    const TextSize m = Measure("M", Font(30));
    const TextSize mm = Measure("MM", Font(30));
    EXPECT_NEAR(mm.width - m.width, m.width - 2, 1);
    // No wrapping, however long the line.
    EXPECT_NEAR(Measure(std::string(200, 'x'), Font(12)).height, 12, 1);
    // Bold is wider; a missing face falls back to another face, not to nothing.
    FontStyle bold = Font(30);
    bold.weight = 700;
    EXPECT_GT(Measure("Weather", bold).width, Measure("Weather", Font(30)).width);
    FontStyle unknown = Font(20);
    unknown.face = "No Such Face";
    EXPECT_GT(Measure("abc", unknown).width, 10);
}

TEST_F(Text, LatinOneBytesAreDrawnAsTheirCharacters) {
    // "°C" as ISO-8859-1 and as UTF-8 measure the same.
    EXPECT_EQ(Measure("\xB0"
                      "C",
                      Font(20))
                  .width,
              Measure("\xC2\xB0"
                      "C",
                      Font(20))
                  .width);
}

// Alignment inside a 140 x 60 box centred on (80, 60), the anchor at the
// centre: the ink lies against the named edges.
TEST_F(Text, AlignmentFlagsPlaceTheTextInsideTheLayoutRectangle) {
    const D3DGBox box{30, 10, 150, 90};
    const struct {
        int flags;
        int left, right, bottom, top;  // expected ink edges, -1 = not checked
    } cases[] = {
        {2 | 1, 10, -1, -1, 89},    // left, top
        {8 | 32, -1, 149, 34, -1},  // right, bottom
        {4 | 16, -2, -2, -2, -2},   // centred both ways
        {64, -2, -2, -2, -2},       // same as 20
        {1, 10, -1, -1, 89},        // no horizontal flag: left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Draw([&](CRenderPass& pass) { pass.DrawText(Font(20), "HHHH", c.flags, 0, box, 80, 60); });
        Ink ink;
        ASSERT_TRUE(InkBounds(ink));
        if (c.left == -2) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 80, 2);
            EXPECT_NEAR((ink.bottom + ink.top) / 2.0, 60, 3);
            continue;
        }
        if (c.left >= 0) {
            EXPECT_NEAR(ink.left, c.left, 3);
        }
        if (c.right >= 0) {
            EXPECT_NEAR(ink.right, c.right, 3);
        }
        if (c.bottom >= 0) {
            EXPECT_NEAR(ink.bottom, c.bottom, 4);  // the descent lies below "H"
        }
        if (c.top >= 0) {
            EXPECT_NEAR(ink.top, c.top, 5);  // the ascent lies above "H"
        }
    }
}

// A box of the text's own size around (80, 60): the anchor names the point
// of the text that lies on it (the layout rectangle is centred on the anchor
// reflected through the box centre).
TEST_F(Text, TheAnchorMovesTheLayoutRectangle) {
    const FontStyle font = Font(20);
    const TextSize size = Measure("HHHH", font);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const D3DGBox box{60 - h / 2, 80 - w / 2, 80 + w / 2, 60 + h / 2};
    Ink centred;
    Draw([&](CRenderPass& pass) { pass.DrawText(font, "HHHH", 20, 0, box, 80, 60); });
    ASSERT_TRUE(InkBounds(centred));
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 80, 2);

    const struct {
        float anchorX, anchorY;
        int dx, dy;  // expected move of the ink
    } cases[] = {
        {80, 60 + h / 2, 0, -1},  // anchor at the top: the text hangs below
        {80, 60 - h / 2, 0, 1},   // bottom: above
        {80 - w / 2, 60, 1, 0},   // left edge: to the right
        {80 + w / 2, 60, -1, 0},  // right edge: to the left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Draw([&](CRenderPass& pass) {
            pass.DrawText(font, "HHHH", 20, 0, box, c.anchorX, c.anchorY);
        });
        Ink ink;
        ASSERT_TRUE(InkBounds(ink));
        EXPECT_NEAR(ink.left - centred.left, c.dx * w / 2, 1);
        EXPECT_NEAR(ink.top - centred.top, c.dy * h / 2, 1);
    }
}

TEST_F(Text, TextIsClippedToItsRectangleAndTurnedAboutTheBoxCentre) {
    const D3DGBox small{50, 50, 90, 70};
    Draw([&](CRenderPass& pass) {
        pass.DrawText(Font(30), "A long line of text", 2 | 16, 0, small, 70, 60);
    });
    Ink ink;
    ASSERT_TRUE(InkBounds(ink));
    EXPECT_GE(ink.left, 50);
    EXPECT_LE(ink.right, 89);
    EXPECT_GE(ink.bottom, 50);
    EXPECT_LE(ink.top, 70);

    // A wide text turned by 90 degrees stands upright across its box centre.
    const D3DGBox wide{50, 20, 140, 70};
    Draw([&](CRenderPass& pass) { pass.DrawText(Font(16), "HHHHHHHH", 20, 90, wide, 80, 60); });
    Ink turned;
    ASSERT_TRUE(InkBounds(turned));
    EXPECT_GT(turned.top - turned.bottom, 3 * (turned.right - turned.left));
    EXPECT_NEAR((turned.left + turned.right) / 2.0, 80, 3);
    EXPECT_NEAR((turned.bottom + turned.top) / 2.0, 60, 3);

    // An empty text draws nothing; the colour is the font's.
    Draw([&](CRenderPass& pass) { pass.DrawText(Font(16), "", 20, 0, wide, 80, 60); });
    Ink none;
    EXPECT_FALSE(InkBounds(none));
    Draw([&](CRenderPass& pass) {
        pass.DrawText(Font(40, 0xFF00C000), "\xE2\x96\x88", 20, 0, wide, 80, 60);  // full block
    });
    Ink block;
    ASSERT_TRUE(InkBounds(block));
    EXPECT_EQ(At((block.left + block.right) / 2, (block.bottom + block.top) / 2), 0xFF00C000u);
}

TEST_F(Text, AntialiasedTextHasGreyEdgesOnlyWithMultisampling) {
    auto partial = [&] {
        int count = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                count += Alpha(At(x, y)) > 0 && Alpha(At(x, y)) < 255;
        return count;
    };
    auto draw = [&](CRenderPass& pass) {
        pass.DrawText(Font(30), "Sow", 20, 0, {20, 10, 150, 100}, 80, 60);
    };
    Draw(draw);
    EXPECT_EQ(partial(), 0);
    Start(1, 2);
    Draw(draw);
    EXPECT_GT(partial(), 10);
}

}  // namespace
