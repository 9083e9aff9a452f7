// The fill of an area: a plain colour, a two-colour gradient or a picture.
// The element name says which area of its owner it fills ("background",
// "graphbackground", "gaugebackground").
#pragma once

#include <cstdint>
#include <string>

#include "graph/scene/SceneObject.h"

class CD3DGBackground : public CD3DGObject {
  public:
    CD3DGBackground() = default;
    explicit CD3DGBackground(std::string elementName) : m_elementName(std::move(elementName)) {}

    int Draw(CRenderPass& pass) override;
    // True when Draw covers every pixel of its box's inside with opaque
    // colour: a plain colour or a gradient between two opaque colours.
    bool IsOpaque() const;

    std::string m_texture;  // file path or web address, resolved by the reader
    int m_stretch = 1;      // stretch the picture instead of tiling it
    uint32_t m_color1 = 0;
    uint32_t m_color2 = 0;
    float m_gradientDirection = 0;  // degrees
    int m_gradient = 0;
    uint32_t m_gradientSize = 128;  // side of the gradient texture in pixels
    int m_reloadInterval = 0;       // seconds; 0 loads the picture once
    std::string m_elementName = "background";
    // Set by the owner before drawing.
    D3DGBox m_box;
    uint32_t m_cornerRadius = 0;
    // Name under which the generated gradient texture is kept.
    std::string m_gradientTextureName;
    int64_t m_lastTextureLoad = 0;  // seconds since 1970; 0: never loaded
};
