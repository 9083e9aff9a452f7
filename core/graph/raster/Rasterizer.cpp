/*
 * Implements the rasterizer declared in Rasterizer.h by drawing each graph image's objects with
 * Cairo through a CRenderPass, into the shared back buffer or into a pooled render target.
 * Initialise must run first: every public entry point except CloseOutput and ReadPixel calls
 * CheckDevice, or builds on a method that does, and throws before then. Render fills the back
 * buffer; Present, AnimatedPresent and Encode then read the image's bottom-left corner of it. They
 * map image rows to back-buffer rows by the difference between the two heights. Render targets are
 * kept in a vector guarded by m_targetLock, so AcquireTarget and ReleaseTarget may run on any
 * thread.
 */
#include "graph/raster/Rasterizer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "PresentTarget.h"
#include "graph/raster/BackBuffer.h"
#include "graph/raster/Colour.h"
#include "graph/raster/D3DGException.h"
#include "graph/raster/FontCache.h"
#include "graph/raster/ImageEncoder.h"
#include "graph/raster/RenderTarget.h"
#include "graph/raster/SpinFrames.h"
#include "graph/raster/TextureCache.h"

namespace {

// The loop in AnimatedPresent passes frame indices 0 to 360 to DrawSpinFrame, and each frame is
// followed by this pause.
constexpr int kSpinFrames = 361;
constexpr auto kSpinPause = std::chrono::milliseconds(5);

// Copies rows [top, bottom) and columns [left, right) of a premultiplied
// surface as opaque pixels over white, the way a window shows them.
std::vector<uint32_t> OpaqueCopy(cairo_surface_t* surface, int left, int top, int right,
                                 int bottom) {
    // Flushing first makes any pending Cairo drawing visible in the raw data read below.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(right - left) * (bottom - top));
    for (int row = top; row < bottom; ++row) {
        const auto* line =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int column = left; column < right; ++column)
            pixels.push_back(OverWhite(line[column]));
    }
    return pixels;
}

}  // namespace

// Owns a fresh image table, and m_images points into it.
CRasterizer::CRasterizer(CTraceLog* log)
    : m_log(log), m_ownImages(std::make_unique<CImageTable>()), m_images(m_ownImages.get()) {}

// Uses the caller's table and leaves m_ownImages empty, so the destructor does not clear it.
CRasterizer::CRasterizer(CTraceLog* log, CImageTable& images) : m_log(log), m_images(&images) {}

CRasterizer::~CRasterizer() {
    if (m_ownImages)
        m_ownImages->Clear();  // objects first: they may refer to textures by name only
}

int CRasterizer::Initialise(CPresentTarget* /*window*/, int deviceType, int multisampleType,
                            int width, int height) {
    // Any value outside 1..3 falls back to 1, so only an explicit 3 turns on the softened strokes
    // in CRenderPass::StrokePath.
    m_settings.deviceType = deviceType >= 1 && deviceType <= 3 ? deviceType : 1;
    m_settings.antialias = multisampleType > 0;
    // Only the back buffer is sized here; render targets copy its size when AcquireTarget makes
    // them.
    m_backBuffer = std::make_unique<CBackBuffer>(width, height);
    m_fonts = std::make_unique<CFontCache>(m_settings.antialias);
    m_textures = std::make_unique<CTextureCache>(m_log);
    m_encoder = std::make_unique<CImageEncoder>();
    return 1;
}

int CRasterizer::BackBufferWidth() const {
    return m_backBuffer ? m_backBuffer->Width() : 0;
}

int CRasterizer::BackBufferHeight() const {
    return m_backBuffer ? m_backBuffer->Height() : 0;
}

void CRasterizer::CheckDevice() const {
    if (!m_backBuffer)
        throw D3DGException(kD3DGDeviceLost, 0);
}

GraphImage& CRasterizer::FindImage(int imageId) {
    GraphImage* image = m_images->Find(imageId);
    if (image == nullptr)
        throw D3DGException(kD3DGNoImage, 0);
    return *image;
}

int CRasterizer::Render(int imageId) {
    CheckDevice();
    Draw(*m_backBuffer, *m_fonts, FindImage(imageId));
    return 1;
}

void CRasterizer::Draw(CBackBuffer& buffer, CFontCache& fonts, GraphImage& image) {
    // The clear runs before the context is made, so objects drawn by an earlier render never show
    // through.
    buffer.Clear();
    cairo_t* cr = cairo_create(buffer.Surface());
    // The guard destroys the context on every exit, including the throws below.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cr, cairo_destroy);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        throw D3DGException(kD3DGCreateSprite, cairo_status(cr));
    // The pass clips to the image's corner and sets up y-up coordinates on this context, so it
    // must exist before any object draws.
    CRenderPass pass(cr, m_settings, *m_textures, fonts, image.width, image.height,
                     buffer.Height());
    for (GraphImage::Entry& entry : image.objects) {
        // Each failure becomes a single rendering error carrying the cause's text, and the
        // remaining objects are not drawn.
        try {
            entry.object->Draw(pass);
        } catch (const D3DGException& e) {
            throw D3DGException(kD3DGRendering, 0, ": " + e.Message());
        } catch (const std::exception& e) {
            throw D3DGException(kD3DGRendering, 0, std::string(": ") + e.what());
        }
    }
    // Readers such as OpaqueCopy and the encoders see the finished pixels only after this flush.
    cairo_surface_flush(buffer.Surface());
}

std::unique_ptr<RenderTarget> CRasterizer::AcquireTarget() {
    CheckDevice();
    {
        // The lock covers only the pool; a new target is built after it is released, so slow
        // construction never blocks other threads.
        std::lock_guard<std::mutex> lock(m_targetLock);
        if (!m_idleTargets.empty()) {
            std::unique_ptr<RenderTarget> target = std::move(m_idleTargets.back());
            m_idleTargets.pop_back();
            return target;
        }
    }
    return std::make_unique<RenderTarget>(m_backBuffer->Width(), m_backBuffer->Height(),
                                          m_settings.antialias);
}

void CRasterizer::ReleaseTarget(std::unique_ptr<RenderTarget> target) {
    if (!target)
        return;
    // Closing frees the last encoding's bytes before the target waits idle or is destroyed.
    target->encoder.Close();
    // Kept for the next drawing (its fonts are loaded by then), up to one
    // per core: more drawings than cores at once gain nothing.
    const size_t keep = std::max(1u, std::thread::hardware_concurrency());
    std::lock_guard<std::mutex> lock(m_targetLock);
    // A target beyond the limit is not stored and is destroyed when `target` goes out of scope.
    if (m_idleTargets.size() < keep)
        m_idleTargets.push_back(std::move(target));
}

void CRasterizer::RenderOn(RenderTarget& target, GraphImage& image) {
    Draw(target.buffer, target.fonts, image);
}

void CRasterizer::EncodeOn(RenderTarget& target, int format, const GraphImage& image,
                           const unsigned char** bytes, size_t* size) {
    const int height = target.buffer.Height();
    // With a back buffer 600 high and an image 400 high, rows 200 to 599 hold the image; a taller
    // image starts at 0.
    const int top = std::max(0, height - image.height);
    const int right = std::min(target.buffer.Width(), image.width);
    target.encoder.Encode(format, target.buffer, 0, top, right, height, bytes, size);
}

bool CRasterizer::SourceRect(const GraphImage& image, int& left, int& top, int& right,
                             int& bottom) const {
    // Adding shift turns image rows into back-buffer rows. With a 800x600 buffer, a 500x400 image
    // and the request (-10, 50, 600, 450), shift is 200 and the result is (0, 250, 500, 600).
    const int shift = m_backBuffer->Height() - image.height;
    left = std::max(left, 0);
    right = std::min({right, image.width, m_backBuffer->Width()});
    // The second bound keeps top at or below the image's first row and never above row 0 when the
    // image is taller than the buffer.
    top = std::max(top + shift, std::max(shift, 0));
    bottom = std::min(bottom + shift, m_backBuffer->Height());
    return left < right && top < bottom;
}

int CRasterizer::Present(CPresentTarget* target, int imageId, int x, int y, int left, int top,
                         int right, int bottom) {
    CheckDevice();
    const GraphImage& image = FindImage(imageId);
    if (target == nullptr)
        return 1;
    // Pixels cut away on the left or top move the destination with them.
    const int wantedLeft = left;
    // This is the requested top in back-buffer rows, taken before SourceRect trims it.
    const int wantedTop = top + m_backBuffer->Height() - image.height;
    if (!SourceRect(image, left, top, right, bottom))
        return 1;
    const std::vector<uint32_t> pixels =
        OpaqueCopy(m_backBuffer->Surface(), left, top, right, bottom);
    target->Present(pixels.data(), right - left, bottom - top, 4 * (right - left),
                    x + left - wantedLeft, y + top - wantedTop);
    return 1;
}

int CRasterizer::AnimatedPresent(CPresentTarget* target, int imageId, int x, int y, int left,
                                 int top, int right, int bottom) {
    CheckDevice();
    const GraphImage& image = FindImage(imageId);
    if (target == nullptr)
        return 1;
    const int width = m_backBuffer->Width();
    const int height = m_backBuffer->Height();
    // The frames are drawn apart from the back buffer, which keeps the
    // rendered picture for a later encoding or presentation.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> frame(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    // Failing to allocate either surface ends the call before any frame is shown.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(frame.get()) != CAIRO_STATUS_SUCCESS)
        throw D3DGException(kD3DGCreateTexture, 0);
    {
        // The picture as the screen shows it: opaque, over white.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> copy(cairo_create(picture.get()),
                                                                cairo_destroy);
        // White is painted under the premultiplied back buffer so that transparent pixels appear
        // white, as OverWhite does for Present.
        cairo_set_source_rgb(copy.get(), 1, 1, 1);
        cairo_paint(copy.get());
        cairo_set_source_surface(copy.get(), m_backBuffer->Surface(), 0, 0);
        cairo_paint(copy.get());
    }
    const int wantedLeft = left;
    const int wantedTop = top + height - image.height;
    // The picture copy is made before this check, so an empty rectangle still costs the copy but
    // shows no frame.
    if (!SourceRect(image, left, top, right, bottom))
        return 1;
    for (int k = 0; k < kSpinFrames; ++k) {
        {
            // A context per frame: a frame that fails to draw leaves the
            // next one unaffected.
            std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(frame.get()),
                                                                  cairo_destroy);
            cairo_set_antialias(
                cr.get(), m_settings.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            DrawSpinFrame(cr.get(), picture.get(), width, height, k);
        }
        // Each frame is cut to the same rectangle and placed at the same spot as Present would
        // place the still picture.
        const std::vector<uint32_t> pixels = OpaqueCopy(frame.get(), left, top, right, bottom);
        target->Present(pixels.data(), right - left, bottom - top, 4 * (right - left),
                        x + left - wantedLeft, y + top - wantedTop);
        // The pause runs on the calling thread after every frame, so the animation blocks it for
        // at least 361 pauses.
        std::this_thread::sleep_for(kSpinPause);
    }
    return 1;
}

int CRasterizer::Encode(int format, int imageId, const unsigned char** bytes, size_t* size) {
    CheckDevice();
    const GraphImage& image = FindImage(imageId);
    const int height = m_backBuffer->Height();
    const int left = 0;
    // The encoded area is the image's bottom-left corner, the same rows EncodeOn computes for a
    // render target.
    const int top = std::max(0, height - image.height);
    const int right = std::min(m_backBuffer->Width(), image.width);
    const int bottom = height;
    m_encoder->Encode(format, *m_backBuffer, left, top, right, bottom, bytes, size);
    return 1;
}

void CRasterizer::CloseOutput() {
    if (m_encoder)
        m_encoder->Close();
}

uint32_t CRasterizer::ReadPixel(int x, int y) {
    // Before Initialise there is no buffer and the result is 0, not the 00FFFFFF of an undrawn
    // pixel.
    return m_backBuffer ? m_backBuffer->ReadPixel(x, y) : 0;
}
