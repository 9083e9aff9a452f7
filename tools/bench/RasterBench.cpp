// Measures the rasterizer on a graph-sized image: a 900 x 800 picture with a
// gradient background, 3 polylines of 500 points and 20 texts, rendered and
// encoded as PNG. Prints, for aliased and antialiased drawing, the mean
// milliseconds of drawing, of encoding, of both, and the PNG size.
//
// Usage: nimbulo-bench-raster [ITERATIONS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graph/raster/Rasterizer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 900;
constexpr int kHeight = 800;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What a busy weather graph draws.
class CBenchGraph : public CD3DGObject {
  public:
    CBenchGraph() {
        for (int series = 0; series < 3; ++series) {
            std::vector<RenderPoint> line;
            for (int i = 0; i < 500; ++i) {
                const float x = 60 + i * 1.6f;
                const float y = 400 + 150 * std::sin(i * 0.05f + series) + 40 * std::sin(i * 0.9f);
                line.push_back({x, y});
            }
            m_lines.push_back(std::move(line));
        }
    }
    int Draw(CRenderPass& pass) override {
        const std::string background = pass.GradientTexture(0xFFE0F0FF, 0xFF5080C0, 45, 256);
        pass.TexturedRect(background, 10, true, {-1, 0, kWidth, kHeight - 1});
        const uint32_t colours[3] = {0xFFC00000, 0xFF008000, 0xFF0000C0};
        for (int series = 0; series < 3; ++series)
            pass.Polyline(m_lines[series], 2, colours[series], 0xFFFFFFFF, true);
        FontStyle font;
        font.size = 14;
        for (int i = 0; i < 20; ++i) {
            char text[32];
            std::snprintf(text, sizeof text,
                          "%d.%d \xB0"
                          "C",
                          10 + i, i % 10);
            const float x = 40 + (i % 10) * 85.0f, y = i < 10 ? 40.0f : 760.0f;
            pass.DrawText(font, text, 20, i < 10 ? 0 : 45, {y, x - 40, x + 40, y}, x, y);
        }
        return 1;
    }

  private:
    std::vector<std::vector<RenderPoint>> m_lines;
};

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    for (const int multisample : {0, 2}) {
        CRasterizer raster(nullptr);
        raster.Initialise(nullptr, 1, multisample, kWidth, kHeight);
        const int image = raster.CreateImage(kWidth, kHeight);
        raster.Images().AddObject(image, std::make_unique<CBenchGraph>(), kSceneFrame);
        double draw = 0, encode = 0;
        size_t bytes = 0;
        for (int i = -1; i < iterations; ++i) {  // the first round loads fonts: not counted
            const Clock::time_point start = Clock::now();
            raster.Render(image);
            const Clock::time_point drawn = Clock::now();
            const unsigned char* data = nullptr;
            raster.Encode(3, image, &data, &bytes);
            raster.CloseOutput();
            const Clock::time_point encoded = Clock::now();
            if (i >= 0) {
                draw += Milliseconds(start, drawn);
                encode += Milliseconds(drawn, encoded);
            }
        }
        std::printf("%d\t%.2f\t%.2f\t%.2f\t%zu\n", multisample, draw / iterations,
                    encode / iterations, (draw + encode) / iterations, bytes);
    }
    return 0;
}
