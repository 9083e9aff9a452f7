// Renders small images with a real rasterizer and reads their pixels back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "graph/raster/D3DGException.h"
#include "graph/raster/Rasterizer.h"

// A scene object whose drawing is a lambda calling the primitives.
class CDrawing : public CD3DGObject {
  public:
    explicit CDrawing(std::function<void(CRenderPass&)> draw) : m_draw(std::move(draw)) {}
    int Draw(CRenderPass& pass) override {
        m_draw(pass);
        return 1;
    }

  private:
    std::function<void(CRenderPass&)> m_draw;
};

class RasterFixture : public ::testing::Test {
  protected:
    // A rasterizer with a back buffer of `width` x `height`.
    void Start(int deviceType, int multisample, int width = 160, int height = 120,
               CTraceLog* log = nullptr) {
        m_raster = std::make_unique<CRasterizer>(log);
        ASSERT_EQ(m_raster->Initialise(nullptr, deviceType, multisample, width, height), 1);
    }
    void SetUp() override { Start(1, 0); }

    // A new image of the given size holding the drawings.
    int Image(int width, int height,
              std::initializer_list<std::function<void(CRenderPass&)>> draws) {
        const int id = m_raster->CreateImage(width, height);
        for (const auto& draw : draws)
            m_raster->Images().AddObject(id, std::make_unique<CDrawing>(draw), kSceneFrame);
        return id;
    }
    // Renders a back-buffer-sized image with one drawing.
    void Draw(std::function<void(CRenderPass&)> draw) {
        m_image = Image(m_raster->BackBufferWidth(), m_raster->BackBufferHeight(), {draw});
        ASSERT_EQ(m_raster->Render(m_image), 1);
    }
    // Straight ARGB at (x, y) of the y-up space of an image as high as the
    // back buffer.
    uint32_t At(int x, int y) {
        return m_raster->ReadPixel(x, m_raster->BackBufferHeight() - 1 - y);
    }
    static int Alpha(uint32_t argb) { return static_cast<int>(argb >> 24); }
    static int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
    static int Green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
    static int Blue(uint32_t argb) { return static_cast<int>(argb & 0xFF); }

    // Bounds (y-up, inclusive) of the pixels that are not blank; false when
    // every pixel is blank.
    struct Ink {
        int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
    };
    bool InkBounds(Ink& ink) {
        for (int y = 0; y < m_raster->BackBufferHeight(); ++y) {
            for (int x = 0; x < m_raster->BackBufferWidth(); ++x) {
                if (Alpha(At(x, y)) < 128)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
        }
        return ink.right >= 0;
    }

    // Code and message of the D3DGException that `call` throws.
    template <typename Call>
    static std::pair<int, std::string> Thrown(Call call) {
        try {
            call();
        } catch (const D3DGException& e) {
            return {e.Code(), e.Message()};
        }
        return {0, "nothing thrown"};
    }

    std::unique_ptr<CRasterizer> m_raster;
    int m_image = 0;
};

constexpr uint32_t kBlank = 0x00FFFFFF;
