/*
 * Checks that textures named by a file path or an http address are loaded, stretched, tiled and
 * rotated, cached by name, and on failure logged and skipped or turned into a thrown error. Before
 * each test the fixture creates a per-process temporary folder, opens a trace log there, starts
 * the raster with that log and writes a small PNG made with FreeImage. Tests draw through
 * RenderTexture or Draw and then read single pixels with At. Tear-down drops the raster before it
 * closes the log and deletes the folder.
 */
#include <FreeImage.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "RasterFixture.h"
#include "TinyHttpServer.h"
#include "TraceLog.h"
#include "graph/raster/TextureCache.h"

namespace {

namespace fs = std::filesystem;

// PNG bytes of a 4 x 2 picture: top row red, green, blue, white; bottom row
// black, with the last pixel half-transparent yellow.
std::vector<unsigned char> SmallPng() {
    // 32 bits per pixel gives four bytes per pixel on each scanline, addressed through the
    // FI_RGBA_* offsets, which follow the platform's byte order.
    FIBITMAP* bitmap = FreeImage_Allocate(4, 2, 32);
    const uint32_t rows[2][4] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
                                 {0xFF000000, 0xFF000000, 0xFF000000, 0x80FFFF00}};
    for (int row = 0; row < 2; ++row) {
        // FreeImage stores scanlines bottom-up, so picture row 0 (the top) goes to scanline 1 and
        // the black row 1 goes to scanline 0.
        BYTE* line = FreeImage_GetScanLine(bitmap, 1 - row);
        for (int column = 0; column < 4; ++column) {
            const uint32_t c = rows[row][column];
            // Colours are 0xAARRGGBB: for 0x80FFFF00 the shifts give red 0xFF, green 0xFF, blue
            // 0x00 and alpha 0x80.
            line[4 * column + FI_RGBA_RED] = static_cast<BYTE>(c >> 16);
            line[4 * column + FI_RGBA_GREEN] = static_cast<BYTE>(c >> 8);
            line[4 * column + FI_RGBA_BLUE] = static_cast<BYTE>(c);
            line[4 * column + FI_RGBA_ALPHA] = static_cast<BYTE>(c >> 24);
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
    FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // data points into the memory stream's own buffer, so it is copied here before CloseMemory
    // releases it.
    std::vector<unsigned char> bytes(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

// Stretched pictures are filtered: a pixel may take a little of its
// neighbour.
void ExpectNearArgb(uint32_t actual, uint32_t expected) {
    // Compares alpha, red, green and blue one at a time, each within 16.
    for (int shift : {24, 16, 8, 0}) {
        EXPECT_NEAR(static_cast<int>((actual >> shift) & 0xFF),
                    static_cast<int>((expected >> shift) & 0xFF), 16)
            << std::hex << actual << " for " << expected;
    }
}

class Textures : public RasterFixture {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = fs::temp_directory_path() / ("nb-raster-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        m_log.Open(10, (m_folder / "trace.log").string());
        Start(1, 0, 160, 120, &m_log);
        m_picture = (m_folder / "picture.png").string();
        const std::vector<unsigned char> png = SmallPng();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any test reads it.
        std::ofstream(m_picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    }
    void TearDown() override {
        // The raster was given the log's address in Start, so it is destroyed before the log
        // closes.
        m_raster.reset();
        m_log.Close();
        fs::remove_all(m_folder);
    }
    // Renders the texture stretched over columns 0..39, rows 0..19 (y-up)
    // followed by a black square at columns 100..109, rows 100..109.
    int RenderTexture(const std::string& name) {
        m_image = Image(160, 120,
                        {[name](CRenderPass& pass) {
                             pass.TexturedRect(name, 0, true, {-1, 0, 40, 19});
                         },
                         [](CRenderPass& pass) {
                             // Tests that break the texture check this square to show that the
                             // rest of the image still rendered.
                             pass.FillRoundRect({99, 100, 110, 109}, 0xFF000000, 0);
                         }});
        return m_raster->Render(m_image);
    }

    fs::path m_folder;
    CTraceLog m_log;
    std::string m_picture;
};

TEST_F(Textures, AFilePictureIsStretchedOverTheBoxTopRowUp) {
    // The 40 x 20 box over a 4 x 2 picture gives 10 x 10 pixels each: (5, 15) lies in rows 10..19,
    // the top row, first column.
    ASSERT_EQ(RenderTexture(m_picture), 1);
    // Each picture pixel covers 10 x 10 pixels; its top row at the top.
    ExpectNearArgb(At(5, 15), 0xFFFF0000u);
    ExpectNearArgb(At(15, 15), 0xFF00FF00u);
    ExpectNearArgb(At(25, 15), 0xFF0000FFu);
    ExpectNearArgb(At(5, 5), 0xFF000000u);
    ExpectNearArgb(At(35, 4), 0x80FFFF00u);
    EXPECT_EQ(At(45, 5), kBlank);
    EXPECT_EQ(m_raster->Textures().Size(), 1u);

    // Tiled at its own size from the top-left corner, and rotated.
    Draw([&](CRenderPass& pass) {
        // Unstretched: the picture is 2 rows high, so rows 3 and 2 show picture rows 0 and 1 and
        // row 1 shows row 0 again.
        pass.TexturedRect(m_picture, 0, false, {-1, 0, 10, 3});
        pass.RotatedTexture(m_picture, 90, 80, 60, 0, 0);
    });
    EXPECT_EQ(At(0, 3), 0xFFFF0000u);
    EXPECT_EQ(At(4, 3), 0xFFFF0000u);  // the fifth column repeats the first
    // Column 5 is 5 mod 4 = 1 and row 2 is the picture's bottom row, so the pixel is black.
    EXPECT_EQ(At(5, 2), 0xFF000000u);
    // Column 6 is 6 mod 4 = 2, blue, in a repeat of the top row.
    EXPECT_EQ(At(6, 1), 0xFF0000FFu);  // third row repeats the first
    // Turned by 90 degrees about its top-left corner: the top row now runs
    // upwards from (80, 60).
    EXPECT_EQ(At(80, 60), 0xFFFF0000u);
    // Picture column c lands at y = 60 + c: 61 is green and 63 is white.
    EXPECT_EQ(At(80, 61), 0xFF00FF00u);
    EXPECT_EQ(At(80, 63), 0xFFFFFFFFu);

    // Unloading releases it; the next use reads the file again.
    Draw([&](CRenderPass& pass) { pass.UnloadTexture(m_picture); });
    EXPECT_EQ(m_raster->Textures().Size(), 0u);
    // Once the file is gone, a blank pixel after rendering shows that nothing cached survived the
    // unload.
    fs::remove(m_picture);
    ASSERT_EQ(RenderTexture(m_picture), 1);
    EXPECT_EQ(At(5, 15), kBlank);
}

TEST_F(Textures, AMissingOrBrokenPictureIsLoggedAndSkipped) {
    const std::string missing = (m_folder / "none.png").string();
    ASSERT_EQ(RenderTexture(missing), 1);
    EXPECT_EQ(At(5, 15), kBlank);
    EXPECT_EQ(At(105, 105), 0xFF000000u) << "the rest of the image renders";
    const std::string text = m_log.GetRecentText();
    EXPECT_NE(text.find("Unable to load texture " + missing + ".\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;

    const std::string broken = (m_folder / "broken.png").string();
    std::ofstream(broken) << "not a picture";
    ASSERT_EQ(RenderTexture(broken), 1);
    EXPECT_EQ(At(105, 105), 0xFF000000u);
    EXPECT_NE(m_log.GetRecentText().find("not a picture in a known format"), std::string::npos);
    // Neither failed load leaves an entry in the cache.
    EXPECT_EQ(m_raster->Textures().Size(), 0u);
}

TEST_F(Textures, APictureCaughtHalfWrittenIsReadAgain) {
    // Another program is rewriting the picture: the first read finds it cut
    // short, a later attempt (every 500 ms, four in all) finds it whole.
    const std::vector<unsigned char> png = SmallPng();
    const std::string path = (m_folder / "rewritten.png").string();
    // Only the first 20 bytes are written, so the first read finds the PNG cut short.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 20);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(path + ".new", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        // The whole file is written under another name and then renamed over the path, so a reader
        // sees either the 20-byte file or the complete one.
        fs::rename(path + ".new", path);
    });
    const int rendered = RenderTexture(path);
    // Joined before any ASSERT can return from the test, because destroying a joinable std::thread
    // terminates the program.
    writer.join();
    ASSERT_EQ(rendered, 1);
    ExpectNearArgb(At(5, 15), 0xFFFF0000u);
    EXPECT_EQ(m_raster->Textures().Size(), 1u);
}

TEST_F(Textures, APictureFromAWebServer) {
    CTinyHttpServer server("/pictures/p.png", SmallPng());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    ASSERT_EQ(RenderTexture(base + "/pictures/p.png"), 1);
    ExpectNearArgb(At(5, 15), 0xFFFF0000u);
    ExpectNearArgb(At(35, 4), 0x80FFFF00u);
    ASSERT_EQ(RenderTexture(base + "/pictures/p.png"), 1);
    // Two renders of the same address send only one request.
    EXPECT_EQ(server.Requests().size(), 1u) << "cached by name";

    ASSERT_EQ(RenderTexture(base + "/missing.png"), 1);
    EXPECT_EQ(At(5, 15), kBlank);
    EXPECT_EQ(At(105, 105), 0xFF000000u);
    EXPECT_NE(m_log.GetRecentText().find("status 404"), std::string::npos);
}

TEST_F(Textures, AnUnreachableHostIsSkippedButAnAddressWithoutHostOrPathStops) {
    // Names under .invalid never resolve; such an address is logged and the rest of the image
    // still renders.
    ASSERT_EQ(RenderTexture("http://nonexistent.invalid/x.png"), 1);
    EXPECT_EQ(At(105, 105), 0xFF000000u);
    EXPECT_NE(
        m_log.GetRecentText().find("Unable to load texture http://nonexistent.invalid/x.png."),
        std::string::npos);

    const struct {
        const char* name;
        const char* message;
    } stops[] = {
        {"http:///x",
         "Error in rendering process. Error 0: Unable to load texture http:///x.\nInvalid "
         "hostname."},
        {"http://",
         "Error in rendering process. Error 0: Unable to load texture http://.\nInvalid hostname."},
        {"http://127.0.0.1",
         "Error in rendering process. Error 0: Unable to load texture http://127.0.0.1.\nInvalid "
         "request."},
    };
    for (const auto& stop : stops) {
        // These addresses lack a host or a path, so rendering throws instead of skipping; each one
        // must give code 15 and exactly the listed message.
        const auto [code, message] = Thrown([&] { RenderTexture(stop.name); });
        EXPECT_EQ(code, 15);
        EXPECT_EQ(message, stop.message);
    }
}

}  // namespace
