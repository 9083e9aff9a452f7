// The rendering back end of the core: one object shared by every graphic
// context. It holds the back buffer, the graph images with their scene
// objects, the textures and fonts they use, and the bytes of the last
// encoding; those are used under the core lock. A graph that is only encoded
// is drawn instead on a render target of its own (a surface of the back
// buffer's size with its own fonts and encoder), which needs no lock: several
// threads draw on several targets at once, sharing only the texture cache,
// which locks itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/raster/FontStyle.h"
#include "graph/raster/ImageTable.h"
#include "graph/raster/RenderPass.h"

class CBackBuffer;
class CFontCache;
class CImageEncoder;
class CPresentTarget;
class CTextureCache;
class CTraceLog;
struct RenderTarget;

class CRasterizer {
  public:
    // `log` (may be null) receives the textures that cannot be loaded. The
    // rasterizer keeps its images in a table of its own, or in `images`,
    // which outlives it: the core keeps the images of its graphic contexts
    // when it rebuilds the rasterizer.
    explicit CRasterizer(CTraceLog* log);
    CRasterizer(CTraceLog* log, CImageTable& images);
    ~CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // Makes the back buffer of width x height (each 1..8192); fonts are
    // made when a text first needs them. Device types 1, 2 and 3 all draw the same way, except that
    // type 3 softens lines itself; a multisample type above 0 antialiases
    // fills and texts. Returns 1; throws D3DGException 9 on failure.
    int Initialise(CPresentTarget* window, int deviceType, int multisampleType, int width,
                   int height);

    CImageTable& Images() { return *m_images; }
    int CreateImage(int width, int height) { return m_images->CreateImage(width, height); }
    CD3DGObject* CreateObject(int kind, int imageId) {
        return m_images->CreateObject(kind, imageId);
    }
    void DestroyImage(int imageId) { m_images->DestroyImage(imageId); }

    // Draws the image's objects in order into the bottom-left corner of the
    // back buffer, cleared to transparent white. Returns 1. Throws
    // D3DGException 3 for an unknown image, 15 (with the failure's text) when
    // an object fails to draw.
    int Render(int imageId);
    // Shows a rectangle of the rendered image (left, top, right, bottom in
    // image pixels from its top-left corner) at (x, y) of `target`: opaque
    // pixels, as on screen. Nothing for a null target. Returns 1; throws 3.
    int Present(CPresentTarget* target, int imageId, int x, int y, int left, int top, int right,
                int bottom);
    // The same, after 361 frames of the rendered picture spinning in 3-D,
    // 5 ms apart. The back buffer keeps the rendered picture.
    int AnimatedPresent(CPresentTarget* target, int imageId, int x, int y, int left, int top,
                        int right, int bottom);
    // Encodes the rendered image: format 0 BMP (24-bit), 1 JPEG (24-bit,
    // quality 85), any other PNG (32-bit with alpha). The bytes stay valid
    // until CloseOutput or the next Encode. Returns 1; throws 3 or 17.
    int Encode(int format, int imageId, const unsigned char** bytes, size_t* size);
    void CloseOutput();

    // A render target for one drawing, from a pool: safe from any thread.
    // Give it back with ReleaseTarget (it is then reused, or freed when
    // enough are idle). Throws D3DGException 17 before Initialise.
    std::unique_ptr<RenderTarget> AcquireTarget();
    void ReleaseTarget(std::unique_ptr<RenderTarget> target);
    // Draws `image` on the target as Render does on the back buffer, and
    // encodes it as Encode does; the bytes stay valid until the target's
    // next encoding or its release. No lock is needed as long as nothing
    // changes the image's objects meanwhile and the rasterizer stays.
    void RenderOn(RenderTarget& target, GraphImage& image);
    void EncodeOn(RenderTarget& target, int format, const GraphImage& image,
                  const unsigned char** bytes, size_t* size);

    // Straight ARGB of back-buffer pixel (x, y), top-down; 00FFFFFF where
    // nothing was drawn.
    uint32_t ReadPixel(int x, int y);
    int BackBufferWidth() const;
    int BackBufferHeight() const;
    const RenderSettings& Settings() const { return m_settings; }
    CTextureCache& Textures() { return *m_textures; }
    CFontCache& Fonts() { return *m_fonts; }

  private:
    // "Device lost" cannot happen to a software back buffer; the check stays
    // where a device that can lose its surfaces would need it.
    void CheckDevice() const;
    GraphImage& FindImage(int imageId);
    // The source rectangle of an image in back-buffer rows, cut to the
    // back buffer; false when nothing is left.
    bool SourceRect(const GraphImage& image, int& left, int& top, int& right, int& bottom) const;
    // The drawing of Render and RenderOn.
    void Draw(CBackBuffer& buffer, CFontCache& fonts, GraphImage& image);

    CTraceLog* m_log;
    RenderSettings m_settings;
    std::unique_ptr<CImageTable> m_ownImages;  // when no table was given
    CImageTable* m_images;
    std::unique_ptr<CBackBuffer> m_backBuffer;
    std::unique_ptr<CFontCache> m_fonts;
    std::unique_ptr<CTextureCache> m_textures;
    std::unique_ptr<CImageEncoder> m_encoder;
    std::mutex m_targetLock;
    std::vector<std::unique_ptr<RenderTarget>> m_idleTargets;  // guarded by m_targetLock
};
