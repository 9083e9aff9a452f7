#include "graph/raster/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace {

// zlib level 1 with the "up" filter alone: graph pictures are mostly flat
// areas and horizontal or vertical shading, which this filter flattens, and
// the files come out the size FreeImage's fastest setting gave with a fifth
// of the time.
constexpr int kZlibLevel = 1;
constexpr int kRowFilter = PNG_FILTER_UP;

struct Output {
    std::vector<unsigned char>* bytes;
    bool failed;
};

void Append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    try {
        out->bytes->insert(out->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        out->failed = true;
    }
    // libpng leaves through longjmp: only after the handler above is done.
    if (out->failed)
        png_error(png, "out of memory");
}

void Flush(png_structp) {}

// Everything between setjmp and the end is plain data, so that a longjmp
// from libpng skips no destructor.
bool Encode(png_structp png, png_infop info, Output* out, int width, int height,
            PngRowSource source, void* context, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_set_compression_level(png, kZlibLevel);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        source(context, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(std::vector<unsigned char>& out, int width, int height, PngRowSource source,
              void* context) {
    out.clear();
    if (width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row;
    Output output{&out, false};
    bool written = false;
    try {
        row.resize(static_cast<size_t>(width) * 4);
        written = info != nullptr &&
                  Encode(png, info, &output, width, height, source, context, row.data());
    } catch (const std::bad_alloc&) {
        written = false;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return written;
}
