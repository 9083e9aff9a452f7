#include "graph/raster/TextureCache.h"

#include <stdexcept>

#include "TraceLog.h"
#include "graph/raster/TextureFetch.h"
#include "graph/raster/TextureLoader.h"

CTextureCache::~CTextureCache() {
    for (auto& entry : m_textures)
        cairo_surface_destroy(entry.second);
}

cairo_surface_t* CTextureCache::Get(const std::string& name) {
    auto found = m_textures.find(name);
    if (found != m_textures.end())
        return found->second;
    const std::string failure = "Unable to load texture " + name + ".\n";
    std::string reason;
    cairo_surface_t* surface = nullptr;
    try {
        surface = LoadTexturePicture(name, reason);
    } catch (const TextureAddressError& error) {
        throw std::runtime_error(failure + error.reason);
    }
    if (surface == nullptr) {
        TraceMessage(m_log, kTraceError, 1, "%s%s", failure.c_str(), reason.c_str());
        return nullptr;
    }
    m_textures.emplace(name, surface);
    return surface;
}

void CTextureCache::Put(const std::string& name, cairo_surface_t* surface) {
    if (!m_textures.emplace(name, surface).second)
        cairo_surface_destroy(surface);
}

void CTextureCache::Unload(const std::string& name) {
    auto found = m_textures.find(name);
    if (found == m_textures.end())
        return;
    cairo_surface_destroy(found->second);
    m_textures.erase(found);
}
