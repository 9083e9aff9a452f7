#include <vector>

#include "PresentTarget.h"
#include "RasterFixture.h"

namespace {

// Keeps every rectangle it is given.
class CRecordingTarget : public CPresentTarget {
  public:
    struct Frame {
        int width, height, x, y;
        std::vector<uint32_t> pixels;
    };
    void Present(const uint32_t* pixels, int width, int height, int stride, int x, int y) override {
        Frame frame{width, height, x, y, {}};
        for (int row = 0; row < height; ++row) {
            const uint32_t* line = pixels + static_cast<size_t>(row) * (stride / 4);
            frame.pixels.insert(frame.pixels.end(), line, line + width);
        }
        frames.push_back(std::move(frame));
    }
    std::vector<Frame> frames;
};

class Present : public RasterFixture {
  protected:
    // 100 x 60 image: its top-left pixel red, a half-transparent blue pixel
    // at column 50 of row 30 (top-down), the rest untouched.
    int Picture() {
        const int id = Image(100, 60, {[](CRenderPass& pass) {
                                 pass.FillRoundRect({58, -1, 1, 59}, 0xFFFF0000, 0);
                                 pass.FillRoundRect({28, 49, 51, 29}, 0x800000FF, 0);
                             }});
        EXPECT_EQ(m_raster->Render(id), 1);
        return id;
    }
};

TEST_F(Present, ASourceRectangleOfTheImageGoesToTheDestinationOpaque) {
    const int id = Picture();
    CRecordingTarget target;
    ASSERT_EQ(m_raster->Present(&target, id, 7, 9, 0, 0, 100, 60), 1);
    ASSERT_EQ(target.frames.size(), 1u);
    const auto& whole = target.frames[0];
    EXPECT_EQ(whole.width, 100);
    EXPECT_EQ(whole.height, 60);
    EXPECT_EQ(whole.x, 7);
    EXPECT_EQ(whole.y, 9);
    EXPECT_EQ(whole.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(whole.pixels[1], 0xFFFFFFFFu) << "untouched pixels show white";
    EXPECT_EQ(whole.pixels[30 * 100 + 50], 0xFF7F7FFFu);

    // A part of it, from image row 30: the blue pixel at its top-left.
    ASSERT_EQ(m_raster->Present(&target, id, 0, 0, 50, 30, 60, 40), 1);
    const auto& part = target.frames[1];
    EXPECT_EQ(part.width, 10);
    EXPECT_EQ(part.height, 10);
    EXPECT_EQ(part.pixels[0], 0xFF7F7FFFu);
    // Outside the image: cut, the destination moved with the cut.
    ASSERT_EQ(m_raster->Present(&target, id, 10, 10, -5, -5, 200, 200), 1);
    const auto& cut = target.frames[2];
    EXPECT_EQ(cut.width, 100);
    EXPECT_EQ(cut.height, 60);
    EXPECT_EQ(cut.x, 15);
    EXPECT_EQ(cut.y, 15);

    EXPECT_EQ(m_raster->Present(nullptr, id, 0, 0, 0, 0, 10, 10), 1);
    EXPECT_EQ(Thrown([&] { m_raster->Present(&target, 42, 0, 0, 0, 0, 10, 10); }).first, 3);
    EXPECT_EQ(target.frames.size(), 3u);
}

TEST_F(Present, AnimatedPresentShowsTheSpinAndEndsOnThePicture) {
    Start(1, 0, 64, 48);
    const int id = Image(64, 48, {[](CRenderPass& pass) {
                             pass.FillRoundRect({-1, -1, 32, 47}, 0xFFFF0000, 0);  // left half red
                         }});
    ASSERT_EQ(m_raster->Render(id), 1);
    EXPECT_EQ(Thrown([&] { m_raster->AnimatedPresent(nullptr, 5, 0, 0, 0, 0, 64, 48); }).first, 3);
    EXPECT_EQ(m_raster->AnimatedPresent(nullptr, id, 0, 0, 0, 0, 64, 48), 1);

    CRecordingTarget target;
    ASSERT_EQ(m_raster->AnimatedPresent(&target, id, 3, 4, 0, 0, 64, 48), 1);
    ASSERT_EQ(target.frames.size(), 361u);
    auto red = [](const CRecordingTarget::Frame& frame) {
        int count = 0;
        for (uint32_t p : frame.pixels)
            count += p == 0xFFFF0000u;
        return count;
    };
    // First and last frames fill the view with the picture; in between the
    // picture recedes and turns, so less of it is seen.
    for (const auto* frame : {&target.frames.front(), &target.frames.back()}) {
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->x, 3);
        EXPECT_EQ(frame->y, 4);
        EXPECT_GT(red(*frame), 64 * 48 / 2 - 100);
        EXPECT_EQ(frame->pixels[0], 0xFFFF0000u);
        EXPECT_EQ(frame->pixels[63], 0xFFFFFFFFu);
    }
    EXPECT_LT(red(target.frames[180]), 300);
    // The back buffer still holds the rendered picture.
    EXPECT_EQ(m_raster->ReadPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(m_raster->ReadPixel(63, 0), kBlank);
}

}  // namespace
