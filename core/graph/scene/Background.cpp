#include "graph/scene/Background.h"

#include <ctime>

#include "graph/raster/RenderPass.h"

int CD3DGBackground::Draw(CRenderPass& pass) {
    const float radius = static_cast<float>(m_cornerRadius);
    if (!m_texture.empty()) {
        if (m_reloadInterval != 0) {
            // A picture that changes on its server (a webcam, a radar map)
            // is read again once it is older than the interval.
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            if (m_lastTextureLoad == 0 || now - m_lastTextureLoad > m_reloadInterval) {
                pass.UnloadTexture(m_texture);
                pass.LoadTexture(m_texture);
                m_lastTextureLoad = now;
            }
        } else {
            pass.LoadTexture(m_texture);  // kept by name: read once
        }
        pass.TexturedRect(m_texture, radius, m_stretch != 0, m_box);
        return 1;
    }
    if (m_gradient == 0) {
        pass.FillRoundRect(m_box, m_color1, radius);
        return 1;
    }
    m_gradientTextureName =
        pass.GradientTexture(m_color1, m_color2, static_cast<int>(m_gradientDirection),
                             static_cast<int>(m_gradientSize));
    pass.TexturedRect(m_gradientTextureName, radius, true, m_box);
    return 1;
}

bool CD3DGBackground::IsOpaque() const {
    if (!m_texture.empty())
        return false;  // a picture may hold transparent pixels
    return (m_color1 >> 24) == 0xFF && (m_gradient == 0 || (m_color2 >> 24) == 0xFF);
}
