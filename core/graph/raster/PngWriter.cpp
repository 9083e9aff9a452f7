#include "graph/raster/PngWriter.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

// A PNG file is the signature, an IHDR chunk, IDAT chunks whose contents
// together form one zlib stream of the filtered rows, and IEND. Compression
// is where the time goes, so the rows are cut into bands deflated side by
// side: each band is a run of raw deflate blocks, every band but the last
// ending on a byte boundary without the final-block flag (a sync flush), so
// that the bands joined after the zlib header are one valid deflate stream;
// the stream's Adler-32 is combined from the bands'. Each band goes into its
// own IDAT chunk. The cut depends only on the picture's size, so the bytes
// written are the same on any machine.

namespace {

// zlib level 1 with the "up" filter alone: graph pictures are mostly flat
// areas and horizontal or vertical shading, which this filter flattens.
constexpr int kZlibLevel = 1;
constexpr unsigned char kFilterUp = 2;

// Pictures with fewer filtered bytes than this are deflated as one band:
// below it a second thread costs more than it saves.
constexpr size_t kMinBytesToSplit = 256 * 1024;
constexpr int kBands = 2;

struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    std::vector<unsigned char> deflated;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

struct Picture {
    int width;
    int height;
    PngRowSource source;
    void* context;
};

// Filters and deflates the rows of `band`, reading the row above the band
// too for the first row's filter.
void DeflateBand(const Picture& picture, Band& band) noexcept {
    try {
        const size_t stride = static_cast<size_t>(picture.width) * 4;
        std::vector<unsigned char> above(stride, 0), row(stride), filtered(stride + 1);
        if (band.firstRow > 0)
            picture.source(picture.context, band.firstRow - 1, above.data());

        // Room for the worst case (incompressible rows, a few bytes per
        // stored block, the sync flush), reserved before zlib holds memory
        // that a failed allocation would leave behind.
        const uLong rows = static_cast<uLong>(band.endRow - band.firstRow);
        band.deflated.resize(compressBound(rows * (stride + 1)) + 16);
        z_stream stream{};
        if (deflateInit2(&stream, kZlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        stream.next_out = band.deflated.data();
        stream.avail_out = static_cast<uInt>(band.deflated.size());

        bool ok = true;
        filtered[0] = kFilterUp;
        for (int y = band.firstRow; y < band.endRow && ok; ++y) {
            picture.source(picture.context, y, row.data());
            for (size_t i = 0; i < stride; ++i)
                filtered[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
            row.swap(above);
            band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
            band.length += static_cast<uLong>(filtered.size());
            stream.next_in = filtered.data();
            stream.avail_in = static_cast<uInt>(filtered.size());
            const bool lastRow = y + 1 == band.endRow;
            const int flush = !lastRow ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
            const int result = deflate(&stream, flush);
            ok = stream.avail_in == 0 &&
                 (flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK);
        }
        band.deflated.resize(band.deflated.size() - stream.avail_out);
        deflateEnd(&stream);
        band.ok = ok;
    } catch (const std::bad_alloc&) {
        band.ok = false;
    }
}

void PutU32(std::vector<unsigned char>& out, uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk whose data is `first` followed by `second` and `third`.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* first,
              size_t firstSize, const unsigned char* second = nullptr, size_t secondSize = 0,
              const unsigned char* third = nullptr, size_t thirdSize = 0) {
    PutU32(out, static_cast<uint32_t>(firstSize + secondSize + thirdSize));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (firstSize != 0)
        out.insert(out.end(), first, first + firstSize);
    if (secondSize != 0)
        out.insert(out.end(), second, second + secondSize);
    if (thirdSize != 0)
        out.insert(out.end(), third, third + thirdSize);
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool WritePng(std::vector<unsigned char>& out, int width, int height, PngRowSource source,
              void* context) {
    out.clear();
    // PNG sizes are 31-bit; a row of more than 2^29 pixels would overflow
    // the 32-bit deflate counters long before.
    if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24))
        return false;
    try {
        const Picture picture{width, height, source, context};
        const size_t filteredBytes = (static_cast<size_t>(width) * 4 + 1) * height;
        const int bands = filteredBytes >= kMinBytesToSplit && height >= kBands ? kBands : 1;
        std::vector<Band> parts(static_cast<size_t>(bands));
        for (int i = 0; i < bands; ++i) {
            parts[i].firstRow = height * i / bands;
            parts[i].endRow = height * (i + 1) / bands;
            parts[i].last = i + 1 == bands;
        }

        // The first band on this thread, the others on their own; a thread
        // that cannot be started leaves its band to this one.
        std::vector<std::thread> helpers;
        std::vector<bool> started(parts.size(), false);
        for (size_t i = 1; i < parts.size(); ++i) {
            try {
                helpers.emplace_back(DeflateBand, std::cref(picture), std::ref(parts[i]));
                started[i] = true;
            } catch (const std::system_error&) {
            }
        }
        DeflateBand(picture, parts[0]);
        for (std::thread& helper : helpers)
            helper.join();
        for (size_t i = 1; i < parts.size(); ++i)
            if (!started[i])
                DeflateBand(picture, parts[i]);

        uLong adler = parts[0].adler;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].ok)
                return false;
            if (i > 0)
                adler =
                    adler32_combine(adler, parts[i].adler, static_cast<z_off_t>(parts[i].length));
        }

        size_t total = 8 + 25 + 12 + 6;
        for (const Band& part : parts)
            total += part.deflated.size() + 12;
        out.reserve(total);

        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.insert(out.end(), kSignature, kSignature + 8);
        unsigned char header[13];
        for (int i = 0; i < 4; ++i) {
            header[i] = static_cast<unsigned char>(static_cast<uint32_t>(width) >> (24 - 8 * i));
            header[4 + i] =
                static_cast<unsigned char>(static_cast<uint32_t>(height) >> (24 - 8 * i));
        }
        header[8] = 8;   // bits per channel
        header[9] = 6;   // red, green, blue, alpha
        header[10] = 0;  // deflate
        header[11] = 0;  // adaptive filtering (each row names its filter)
        header[12] = 0;  // not interlaced
        PutChunk(out, "IHDR", header, sizeof header);

        // zlib header: deflate with a 32 KB window, fastest level, no
        // dictionary; 0x7801 is a multiple of 31 as the format asks.
        static const unsigned char kZlibHeader[2] = {0x78, 0x01};
        unsigned char trailer[4];
        for (int i = 0; i < 4; ++i)
            trailer[i] = static_cast<unsigned char>(static_cast<uint32_t>(adler) >> (24 - 8 * i));
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool first = i == 0, last = i + 1 == parts.size();
            PutChunk(out, "IDAT", first ? kZlibHeader : nullptr, first ? 2 : 0,
                     parts[i].deflated.data(), parts[i].deflated.size(), last ? trailer : nullptr,
                     last ? 4 : 0);
        }
        PutChunk(out, "IEND", nullptr, 0);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}
