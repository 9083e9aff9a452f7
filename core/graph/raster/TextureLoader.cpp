/*
 * Turns a texture name into a premultiplied ARGB32 Cairo surface. LoadTexturePicture fetches web
 * addresses once through FetchTexture and reads files through ReadFileBytes with retries. Both
 * paths end in DecodePicture, which lets FreeImage detect the format from the bytes, checks the
 * size, converts to 32 bits and copies the rows into a new surface. Every failure returns null
 * with a readable reason, and a returned surface belongs to the caller. FreeImage is initialised
 * once per process, before the first decode.
 */
#include "graph/raster/TextureLoader.h"

#include <FreeImage.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "graph/raster/ImageTable.h"
#include "graph/raster/TextureFetch.h"

namespace {

// Four reads with three pauses of 500 ms between them: a file that stays unreadable costs about
// 1.5 s before null is returned.
constexpr int kFileAttempts = 4;
// Files are bounded too, more loosely than downloads: an uncompressed
// 8192 x 8192 picture is 192 MiB.
constexpr uint64_t kMaxTextureFileBytes = 256u << 20;
constexpr auto kAttemptPause = std::chrono::milliseconds(500);

// Reads the whole file, refusing one larger than kMaxTextureFileBytes before anything is
// allocated.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 when the stream cannot report a position, and that is refused like an
    // oversized file.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxTextureFileBytes)
        return false;
    file.seekg(0);
    bytes.resize(static_cast<size_t>(size));
    // A zero-length file counts as read, so that DecodePicture, not this function, reports it as
    // empty.
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size)) || size == 0;
}

}  // namespace

void EnsureFreeImage() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

cairo_surface_t* DecodePicture(const unsigned char* bytes, size_t size, std::string& reason) {
    EnsureFreeImage();
    // Bounding the size here keeps the DWORD cast below exact; downloaded bytes pass the same
    // check, though they are already capped lower.
    if (size == 0 || size > kMaxTextureFileBytes) {
        reason = "The picture is empty or too large.";
        return nullptr;
    }
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    if (memory == nullptr) {
        reason = "Unable to read the picture.";
        return nullptr;
    }
    // The format comes from the bytes themselves, not from the name, so a web address without an
    // extension still decodes.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* picture = nullptr;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format))
        picture = FreeImage_LoadFromMemory(format, memory, 0);
    // The memory stream is closed before any further check, so no exit below has to close it.
    FreeImage_CloseMemory(memory);
    if (picture == nullptr) {
        reason = "The file is not a picture in a known format.";
        return nullptr;
    }
    const int width = static_cast<int>(FreeImage_GetWidth(picture));
    const int height = static_cast<int>(FreeImage_GetHeight(picture));
    // Checked before the 32-bit conversion, so an oversized picture is dropped before a second
    // copy of it is made.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        FreeImage_Unload(picture);
        reason = "The picture is larger than 8192 pixels on a side.";
        return nullptr;
    }
    // The conversion yields a separate bitmap, so the source is freed at once, whatever the
    // result.
    FIBITMAP* argb = FreeImage_ConvertTo32Bits(picture);
    FreeImage_Unload(picture);
    if (argb == nullptr) {
        reason = "Unable to convert the picture to 32-bit pixels.";
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        FreeImage_Unload(argb);
        reason = "Not enough memory for the picture.";
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        // FreeImage stores the bottom row first.
        const BYTE* source = FreeImage_GetScanLine(argb, height - 1 - row);
        auto* target = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int column = 0; column < width; ++column) {
            const BYTE* p = source + 4 * column;
            const uint32_t a = p[FI_RGBA_ALPHA];
            // Cairo's ARGB32 holds colours premultiplied by alpha, rounded to the nearest value:
            // red 200 at alpha 128 gives (200*128+127)/255 = 100.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            target[column] = (a << 24) | (premultiply(p[FI_RGBA_RED]) << 16) |
                             (premultiply(p[FI_RGBA_GREEN]) << 8) | premultiply(p[FI_RGBA_BLUE]);
        }
    }
    // Tells Cairo that the pixels were written directly, so it drops any cached copy.
    cairo_surface_mark_dirty(surface);
    FreeImage_Unload(argb);
    return surface;
}

cairo_surface_t* LoadTexturePicture(const std::string& name, std::string& reason) {
    std::vector<unsigned char> bytes;
    // Downloads get no retries, and a TextureAddressError from FetchTexture passes through to the
    // caller.
    if (IsTextureAddress(name)) {
        if (!FetchTexture(name, bytes, reason))
            return nullptr;
        return DecodePicture(bytes.data(), bytes.size(), reason);
    }
    // A picture being rewritten by another program may be missing or cut
    // short for a moment: a file that cannot be read or decoded is tried
    // again.
    for (int attempt = 1; attempt <= kFileAttempts; ++attempt) {
        // Cleared so that an errno left by an earlier call is not reported as the cause of this
        // read.
        errno = 0;
        if (ReadFileBytes(name, bytes)) {
            // A decode failure is retried as well, since a partly written file can read but not
            // decode; the reason from the last attempt is the one kept.
            if (cairo_surface_t* picture = DecodePicture(bytes.data(), bytes.size(), reason))
                return picture;
        } else {
            reason = "The file cannot be read";
            reason += errno != 0 ? ": " + std::string(std::strerror(errno)) + "." : ".";
        }
        // No pause follows the last attempt.
        if (attempt < kFileAttempts)
            std::this_thread::sleep_for(kAttemptPause);
    }
    return nullptr;
}
