/*
 * Implements the named texture cache: a map from names to cairo surfaces that owns one reference
 * per entry and hands each caller a reference of its own. The mutex is held only around map
 * access, so loading runs unlocked and two threads may load the same name; the first one stored
 * wins.
 */
#include "graph/raster/TextureCache.h"

#include <stdexcept>

#include "TraceLog.h"
#include "graph/raster/TextureFetch.h"
#include "graph/raster/TextureLoader.h"

CTextureCache::~CTextureCache() {
    for (auto& entry : m_textures)
        cairo_surface_destroy(entry.second);
}

TextureRef CTextureCache::Get(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_textures.find(name);
        if (found != m_textures.end())
            return TextureRef(cairo_surface_reference(found->second));
    }
    // A TextureAddressError becomes a runtime_error carrying this text. Any other failure returns
    // null, with the reason logged.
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
    std::lock_guard<std::mutex> lock(m_lock);
    // Another drawing may have loaded the same texture meanwhile: the first
    // one stored is the one every drawing uses.
    auto stored = m_textures.emplace(name, surface);
    if (!stored.second)
        cairo_surface_destroy(surface);
    return TextureRef(cairo_surface_reference(stored.first->second));
}

void CTextureCache::Put(const std::string& name, cairo_surface_t* surface) {
    std::lock_guard<std::mutex> lock(m_lock);
    // As in Get, a surface that finds its name taken is destroyed, so the map never holds two
    // surfaces for one name.
    if (!m_textures.emplace(name, surface).second)
        cairo_surface_destroy(surface);
}

bool CTextureCache::Contains(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_textures.count(name) != 0;
}

void CTextureCache::Unload(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_textures.find(name);
    if (found == m_textures.end())
        return;
    cairo_surface_destroy(found->second);
    m_textures.erase(found);
}

size_t CTextureCache::Size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_textures.size();
}
