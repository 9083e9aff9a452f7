// The textures of the rasterizer by name: pictures from files and web
// addresses, and generated gradients. A texture stays until it is unloaded
// or the rasterizer goes.
#pragma once

#include <cairo.h>

#include <map>
#include <string>

class CTraceLog;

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
    // that text, which stops the rendering.
    cairo_surface_t* Get(const std::string& name);
    // Stores a generated texture under `name` (replacing nothing: a texture
    // already cached under the name is kept). Takes ownership.
    void Put(const std::string& name, cairo_surface_t* surface);
    bool Contains(const std::string& name) const { return m_textures.count(name) != 0; }
    void Unload(const std::string& name);
    size_t Size() const { return m_textures.size(); }

  private:
    CTraceLog* m_log;
    std::map<std::string, cairo_surface_t*> m_textures;
};
