// The textures of the rasterizer by name: pictures from files and web
// addresses, and generated gradients. A texture stays until it is unloaded
// or the rasterizer goes. Graphs are drawn by several threads at once, so
// the cache has a lock of its own and hands out references: a texture
// unloaded while another drawing uses it lives until that drawing lets go.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CTraceLog;

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TextureRef = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

class CTextureCache {
  public:
    explicit CTextureCache(CTraceLog* log) : m_log(log) {}
    ~CTextureCache();
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    // The texture of `name`, loaded on first use. A texture that cannot be
    // loaded is reported in the trace log ("Unable to load texture <name>.",
    // a line feed and the reason) and gives null, so that it is simply not
    // drawn; an address that names nothing throws std::runtime_error with
    // that text, which stops the rendering. The file or address is read
    // without the cache's lock held, so a slow server holds up only the
    // drawings that wait for its picture.
    TextureRef Get(const std::string& name);
    // Stores a generated texture under `name` (replacing nothing: a texture
    // already cached under the name is kept). Takes ownership.
    void Put(const std::string& name, cairo_surface_t* surface);
    bool Contains(const std::string& name) const;
    void Unload(const std::string& name);
    size_t Size() const;

  private:
    CTraceLog* m_log;
    mutable std::mutex m_lock;
    std::map<std::string, cairo_surface_t*> m_textures;  // guarded by m_lock
};
