// Rendered frames, text boxes and titles: shadows, backgrounds (plain,
// gradient, picture with reloading), texts on several lines, clipped texts
// and title alignment.
#include <cairo.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "SceneFixture.h"

namespace {

using ElementTest = SceneFixture;

// A frame 100 x 60 at (20, 20) of an image 200 x 150: outer box from
// (20, 70) to (119, 129) in the y-up space.
std::string Frame(const std::string& attributes, const std::string& parts = "") {
    return "<frame width=\"100\" height=\"60\" position-x=\"20\" position-y=\"20\" " + attributes +
           ">" + parts + "</frame>";
}

TEST_F(ElementTest, ShadowIsTwentySoftLayersOffsetRightAndDown) {
    Load(Frame("shadow=\"4\""), 200, 150);
    Render();
    EXPECT_EQ(m_sheet.m_frames[0]->m_box.left, 20);
    EXPECT_EQ(m_sheet.m_frames[0]->m_box.top, 129);
    EXPECT_EQ(m_sheet.m_frames[0]->m_box.bottom, 70);
    // Where all twenty layers of alpha 5 overlap (the frame's background is
    // transparent): 1 - (250/255)^20 of black.
    const uint32_t deep = At(100, 90);
    EXPECT_NEAR(Alpha(deep), 83, 6);
    EXPECT_EQ(deep & 0xFFFFFF, 0u);
    // The soft edge beyond the frame's bottom-right corner, lighter.
    const int edge = Alpha(At(122, 66));
    EXPECT_GT(edge, 10);
    EXPECT_LT(edge, Alpha(deep));
    // Nothing left of or above the frame, out of the shadow's reach.
    EXPECT_EQ(At(17, 100), kBlank);
    EXPECT_EQ(At(60, 132), kBlank);
    // Each rendering gives the same pixels.
    Render();
    EXPECT_EQ(At(100, 90), deep);
    EXPECT_EQ(Alpha(At(122, 66)), edge);

    Load(Frame("shadow=\"0\""), 200, 150);
    Render();
    EXPECT_EQ(At(100, 90), kBlank);
    EXPECT_EQ(At(122, 66), kBlank);
}

TEST_F(ElementTest, BackgroundsFillTheBoxPlainOrShaded) {
    Load(Frame("", "<border thick=\"2\" color=\"FF00FF00\"/><background color1=\"FF336699\"/>"),
         200, 150);
    Render();
    EXPECT_EQ(At(70, 100), 0xFF336699u);
    EXPECT_EQ(At(20, 100), 0xFF00FF00u);  // the border over it
    EXPECT_EQ(At(10, 100), kBlank);

    // Gradient from color1 on the right (direction 0) to color2 on the left.
    Load(Frame("",
               "<background color1=\"FFFF0000\" color2=\"FF0000FF\" gradient=\"1\" "
               "gradient-direction=\"0\"/>"),
         200, 150);
    Render();
    const uint32_t left = At(22, 100);
    const uint32_t right = At(117, 100);
    EXPECT_GT(Blue(left), Red(left) + 100);
    EXPECT_GT(Red(right), Blue(right) + 100);
    EXPECT_EQ(Alpha(At(70, 100)), 255);
    // Upward: color1 at the top.
    Load(Frame("",
               "<background color1=\"FFFF0000\" color2=\"FF0000FF\" gradient=\"1\" "
               "gradient-direction=\"90\"/>"),
         200, 150);
    Render();
    EXPECT_GT(Red(At(70, 127)), Blue(At(70, 127)) + 100);
    EXPECT_GT(Blue(At(70, 72)), Red(At(70, 72)) + 100);
}

// Writes a 16 x 16 PNG of one colour.
void WritePicture(const std::string& path, double red, double green, double blue) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

TEST_F(ElementTest, PicturesAreReadOnceOrAgainAfterTheirInterval) {
    const std::string path = testing::TempDir() + "scene-background.png";
    WritePicture(path, 1, 0, 0);
    Load(Frame("", "<background texture=\"" + path + "\"/>"), 200, 150);
    CD3DGBackground& background = m_sheet.m_frames[0]->m_background;
    Render();
    EXPECT_EQ(At(70, 100), 0xFFFF0000u);  // stretched over the box
    EXPECT_EQ(At(118, 128), 0xFFFF0000u);
    // Without an interval the picture is kept even when the file changes.
    WritePicture(path, 0, 0, 1);
    Render();
    EXPECT_EQ(At(70, 100), 0xFFFF0000u);
    // With one, it is read again once it is older than the interval.
    background.m_reloadInterval = 60;
    background.m_lastTextureLoad = static_cast<int64_t>(std::time(nullptr)) - 61;
    Render();
    EXPECT_EQ(At(70, 100), 0xFF0000FFu);
    WritePicture(path, 0, 1, 0);
    Render();  // loaded just now: kept
    EXPECT_EQ(At(70, 100), 0xFF0000FFu);
    std::remove(path.c_str());
}

// A text box 200 x 100 at the image's top-left corner (outer box from
// (0, 50) to (199, 149)), with a margin of 10.
TEST_F(ElementTest, TextBoxTextOnTwoLinesInsideTheMargin) {
    Load(
        "<textbox width=\"200\" height=\"100\"><text text=\"Max\\nMin\"><font size=\"20\"/>"
        "</text></textbox>",
        200, 150);
    Render();
    CD3DGTextBox& box = *m_sheet.m_textBoxes[0];
    EXPECT_EQ(box.m_text.m_text, "Max\nMin");
    EXPECT_EQ(box.m_text.m_box.left, 10);
    EXPECT_EQ(box.m_text.m_box.right, 189);
    EXPECT_EQ(box.m_text.m_box.top, 139);
    EXPECT_EQ(box.m_text.m_box.bottom, 60);
    Ink ink;
    ASSERT_TRUE(InkBounds(ink, Dark));
    // Top-left alignment (the default 3) inside the margin; two lines high.
    EXPECT_NEAR(ink.left, 11, 3);
    EXPECT_LE(ink.top, 139);
    EXPECT_GE(ink.top, 139 - 6);
    EXPECT_GE(ink.top - ink.bottom, 30);
    EXPECT_LT(ink.right - ink.left, 50);  // "Max" and "Min" side by side would be wider
}

TEST_F(ElementTest, TextIsClippedToItsRectangle) {
    Load(
        "<textbox width=\"60\" height=\"40\"><text text=\"WWWWWWWWWW\" alignement=\"center\">"
        "<font size=\"30\"/></text></textbox>",
        200, 150);
    Render();
    // Outer box (0, 110)-(59, 149); the text's rectangle (10, 120)-(49, 139).
    Ink ink;
    ASSERT_TRUE(InkBounds(ink, Dark));
    EXPECT_GE(ink.left, 9);
    EXPECT_LE(ink.right, 50);
    EXPECT_GE(ink.bottom, 119);
    EXPECT_LE(ink.top, 140);
}

TEST_F(ElementTest, PlotTitleSitsInTheBandAboveThePlottingArea) {
    // A plot 300 x 100 filling its image: the band runs from y 69 to 99.
    const auto title = [&](const std::string& alignment) {
        Load(
            "<lineplot width=\"300\" height=\"100\"><legend hide=\"1\"/>"
            "<title text=\"Wind\"" +
                alignment + "><font size=\"16\"/></title></lineplot>",
            300, 100);
        Render();
        EXPECT_EQ(Plot().m_titleBox.bottom, 69);
        EXPECT_EQ(Plot().m_titleBox.top, 99);
        Ink ink;
        EXPECT_TRUE(InkBounds(ink, Dark, 0, 71, 299, 99));
        return ink;
    };
    const Ink topLeft = title("");
    EXPECT_NEAR(topLeft.left, 1, 3);
    EXPECT_GE(topLeft.top, 99 - 6);
    const Ink centred = title(" alignement=\"center\"");
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 150, 2);
    EXPECT_NEAR((centred.bottom + centred.top) / 2.0, 84, 3);
}

}  // namespace
