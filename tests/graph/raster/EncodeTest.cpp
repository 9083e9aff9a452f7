/*
 * Renders pictures into a 640 x 480 back buffer and encodes them through the raster's Encode, with
 * code 0 for BMP, 1 for JPEG and 3 for PNG. The bytes are copied and the output is closed.
 * FreeImage then decodes the copy so its pixels can be compared with what ReadPixel returns from
 * the back buffer. The PNG test also walks the chunk list itself, checks each CRC with zlib and
 * inflates the joined IDAT data. Images smaller than the buffer come from its bottom rows, and
 * larger ones are cut to it. An unknown image id throws code 3.
 */
#include <FreeImage.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RasterFixture.h"

namespace {

using Bitmap = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

class Encode : public RasterFixture {
  protected:
    // Every test starts with a 640 x 480 back buffer.
    void SetUp() override { Start(1, 0, 640, 480); }

    // Encodes the image and decodes the bytes again.
    Bitmap Decoded(int format, int id, FREE_IMAGE_FORMAT& type) {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        EXPECT_EQ(m_raster->Encode(format, id, &bytes, &size), 1);
        // The bytes are copied before CloseOutput, so decoding reads only this vector.
        std::vector<unsigned char> copy(bytes, bytes + size);
        m_raster->CloseOutput();
        FIMEMORY* memory = FreeImage_OpenMemory(copy.data(), static_cast<DWORD>(copy.size()));
        // The format is sniffed from the bytes themselves, which lets the tests check which
        // encoder ran. A bitmap that fails to decode comes back null, and callers guard against
        // that with ASSERT_TRUE.
        type = FreeImage_GetFileTypeFromMemory(memory, 0);
        Bitmap bitmap(FreeImage_LoadFromMemory(type, memory, 0), FreeImage_Unload);
        FreeImage_CloseMemory(memory);
        return bitmap;
    }
    // ARGB of a decoded pixel, (x, y) from the top-left corner.
    static uint32_t Pixel(FIBITMAP* bitmap, int x, int y) {
        const int bpp = static_cast<int>(FreeImage_GetBPP(bitmap));
        const BYTE* p =
            FreeImage_GetScanLine(bitmap, FreeImage_GetHeight(bitmap) - 1 - y) + bpp / 8 * x;
        // A 24-bit decode has no alpha byte and counts as opaque.
        const uint32_t alpha = bpp == 32 ? p[FI_RGBA_ALPHA] : 0xFF;
        return alpha << 24 | p[FI_RGBA_RED] << 16 | p[FI_RGBA_GREEN] << 8 | p[FI_RGBA_BLUE];
    }

    // A 400 x 300 image: red square at its top-left corner, half-transparent
    // blue square at its bottom-right, the rest untouched.
    int Picture() {
        return Image(
            400, 300, {[](CRenderPass& pass) {
                pass.FillRoundRect({279, -1, 20, 299}, 0xFFFF0000, 0);  // columns 0..19, rows 0..19
                pass.FillRoundRect({-1, 380, 400, 19}, 0x800000FF,
                                   0);  // columns 380..399, rows 280..299
            }});
    }
};

TEST_F(Encode, ASmallImageIsReadFromTheBottomRowsOfTheBackBuffer) {
    const int id = Picture();
    // The image is 400 x 300 inside 480 rows, so it fills rows 480 - 300 = 180 to 479 at columns
    // 0..399. Row 179 lies just above it.
    ASSERT_EQ(m_raster->Render(id), 1);
    // Rows 180..479 of the back buffer hold the image.
    EXPECT_EQ(m_raster->ReadPixel(0, 180), 0xFFFF0000u);
    EXPECT_EQ(m_raster->ReadPixel(0, 179), kBlank);
    EXPECT_EQ(m_raster->ReadPixel(399, 479), 0x800000FFu);

    FREE_IMAGE_FORMAT type;
    // Format 3 must come back as a 32-bit PNG of the image's own size, not the buffer's.
    Bitmap png = Decoded(3, id, type);
    ASSERT_TRUE(png);
    EXPECT_EQ(type, FIF_PNG);
    EXPECT_EQ(FreeImage_GetWidth(png.get()), 400u);
    EXPECT_EQ(FreeImage_GetHeight(png.get()), 300u);
    EXPECT_EQ(FreeImage_GetBPP(png.get()), 32u);
    EXPECT_EQ(Pixel(png.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(png.get(), 19, 19), 0xFFFF0000u);
    EXPECT_EQ(Pixel(png.get(), 20, 20), kBlank) << "the background keeps alpha 0";
    EXPECT_EQ(Pixel(png.get(), 399, 299), 0x800000FFu) << "straight colour, alpha kept";
}

TEST_F(Encode, BmpAndJpegAre24BitOverWhite) {
    const int id = Picture();
    ASSERT_EQ(m_raster->Render(id), 1);
    FREE_IMAGE_FORMAT type;
    // Format 0 drops alpha by drawing over white.
    Bitmap bmp = Decoded(0, id, type);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(type, FIF_BMP);
    EXPECT_EQ(FreeImage_GetBPP(bmp.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(bmp.get()), 400u);
    EXPECT_EQ(FreeImage_GetHeight(bmp.get()), 300u);
    EXPECT_EQ(Pixel(bmp.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bmp.get(), 200, 150), 0xFFFFFFFFu) << "white background, not black";
    // Alpha 0x80 is 128 of 255. Red and green become 255 × (255 − 128) / 255 = 127, or 0x7F, while
    // blue stays 255.
    EXPECT_EQ(Pixel(bmp.get(), 399, 299), 0xFF7F7FFFu) << "half blue over white";

    Bitmap jpeg = Decoded(1, id, type);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(type, FIF_JPEG);
    EXPECT_EQ(FreeImage_GetBPP(jpeg.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(jpeg.get()), 400u);
    // JPEG is lossy, so the checks use margins. Pixel (8, 8) lies well inside the red square, away
    // from its blurred edges.
    const uint32_t background = Pixel(jpeg.get(), 200, 150);
    EXPECT_GE(Red(background), 250);
    EXPECT_GE(Blue(background), 250);
    const uint32_t red = Pixel(jpeg.get(), 8, 8);
    EXPECT_GE(Red(red), 240);
    EXPECT_LE(Green(red), 15);
}

TEST_F(Encode, AnImageLargerThanTheBackBufferIsCut) {
    const int id =
        Image(1000, 600, {[](CRenderPass& pass) {
                  pass.FillRoundRect({-1, -1, 10, 9}, 0xFF00FF00, 0);  // bottom-left corner
              }});
    ASSERT_EQ(m_raster->Render(id), 1);
    FREE_IMAGE_FORMAT type;
    Bitmap png = Decoded(3, id, type);
    ASSERT_TRUE(png);
    // The 1000 x 600 image is cut to 640 x 480. The green square from the image's bottom-left
    // corner lands at column 0, row 479, so the cut keeps that corner.
    EXPECT_EQ(FreeImage_GetWidth(png.get()), 640u);
    EXPECT_EQ(FreeImage_GetHeight(png.get()), 480u);
    EXPECT_EQ(Pixel(png.get(), 0, 479), 0xFF00FF00u);
}

TEST_F(Encode, PngHoldsEveryPixelExactly) {
    // Shading in both directions, translucent and opaque areas, and rows
    // that repeat: every row filter and the alpha conversion are exercised.
    const int id = Image(640, 480, {[](CRenderPass& pass) {
                             pass.GradientRect(0xFF102030, 0xFFF0C090, 0, {0, 0, 640, 200});
                             pass.GradientRect(0x200000FF, 0xE0FF0000, 1, {150, 100, 500, 470});
                             pass.FillRoundRect({300, 20, 200, 420}, 0x80336699, 12);
                         }});
    ASSERT_EQ(m_raster->Render(id), 1);
    FREE_IMAGE_FORMAT type;
    Bitmap png = Decoded(3, id, type);
    ASSERT_TRUE(png);
    ASSERT_EQ(FreeImage_GetBPP(png.get()), 32u);
    // Every mismatch is counted, but only the first five are reported, which keeps a broken
    // encoder from flooding the output.
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t expected = m_raster->ReadPixel(x, y);
            const uint32_t decoded = Pixel(png.get(), x, y);
            // A transparent pixel's colour does not matter.
            const bool same = Alpha(expected) == 0 ? Alpha(decoded) == 0 : decoded == expected;
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << decoded << " instead of "
                              << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

uint32_t BigEndian(const unsigned char* p) {
    // PNG stores chunk lengths and CRCs most significant byte first. For example, bytes 00 00 00
    // 0D read as 13.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

TEST_F(Encode, PngChunksAndDeflateStreamCheckOut) {
    // Small pictures are deflated in one piece, large ones in bands joined
    // into one stream: every chunk's CRC and the stream's Adler-32 must be
    // right, which a lenient decoder might not insist on.
    struct Case {
        int width, height;
    };
    // The cases are a tiny picture, a picture the size of the buffer, and one a single row shorter
    // than it.
    for (const Case picture : {Case{3, 2}, Case{640, 480}, Case{640, 479}}) {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
        const int id = Image(picture.width, picture.height, {[](CRenderPass& pass) {
                                 pass.GradientRect(0xFF102030, 0x80F0C090, 1, {0, 0, 640, 480});
                             }});
        ASSERT_EQ(m_raster->Render(id), 1);
        const unsigned char* bytes = nullptr;
        size_t byteCount = 0;
        ASSERT_EQ(m_raster->Encode(3, id, &bytes, &byteCount), 1);
        const std::vector<unsigned char> png(bytes, bytes + byteCount);
        m_raster->CloseOutput();

        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.begin() + 8),
                  (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        std::vector<std::string> types;
        std::vector<unsigned char> stream;
        size_t at = 8;
        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which is 12
        // bytes beyond the data. The CRC covers the type and the data, so length + 4 bytes from at
        // + 4.
        while (at + 12 <= png.size()) {
            const uint32_t length = BigEndian(&png[at]);
            // This stops the loop from reading past the end when a length field is corrupt.
            ASSERT_LE(at + 12 + length, png.size());
            const std::string type(png.begin() + at + 4, png.begin() + at + 8);
            const uint32_t crc =
                static_cast<uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4)));
            EXPECT_EQ(BigEndian(&png[at + 8 + length]), crc) << type;
            // The IDAT data of all chunks is joined into the single zlib stream it forms.
            if (type == "IDAT")
                stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
            types.push_back(type);
            at += 12 + length;
        }
        // The last chunk must end exactly at the buffer's end, with no stray bytes left over.
        EXPECT_EQ(at, png.size());
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");

        // Inflating checks the Adler-32 at the stream's end.
        const size_t rows = static_cast<size_t>(picture.height);
        // Each row has one filter byte plus 4 bytes per pixel. One spare byte is added so that a
        // stream inflating to too much still fits and shows up in the size check. For 3 x 2 that
        // is 2 × 13 = 26 bytes, in a 27-byte buffer.
        std::vector<unsigned char> raw(rows * (picture.width * 4 + 1) + 1);
        uLongf rawSize = static_cast<uLongf>(raw.size());
        EXPECT_EQ(
            uncompress(raw.data(), &rawSize, stream.data(), static_cast<uLong>(stream.size())),
            Z_OK);
        // An exact match proves the stream holds every row and nothing more.
        EXPECT_EQ(rawSize, raw.size() - 1);
    }
}

TEST_F(Encode, AnUnknownImageIsCode3) {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    // Image id 7 was never created in this test. Thrown captures the error's code and message.
    const auto [code, message] = Thrown([&] { m_raster->Encode(3, 7, &bytes, &size); });
    EXPECT_EQ(code, 3);
    // rfind at position 0 only matches a message that starts with the text.
    EXPECT_EQ(message.rfind("Image id does not exist.", 0), 0u) << message;
    m_raster->CloseOutput();  // nothing open: harmless
}

}  // namespace
