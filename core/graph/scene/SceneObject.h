// The base of every drawable piece of a graph image, the box type the pieces
// share and the kinds of top-level objects an image holds.
#pragma once

#include <memory>

class CRenderPass;

// A box in the y-up pixel space of an image (y grows upwards from the
// bottom row): kept as four floats in this order.
struct D3DGBox {
    float bottom = 0;
    float left = 0;
    float right = 0;
    float top = 0;
};

// Kinds of the top-level objects of an image, as stylesheet elements create
// them.
enum SceneKind {
    kSceneFrame = 1,
    kSceneLinePlot = 2,
    kSceneRadarPlot = 3,
    kSceneTextBox = 4,
    kSceneCircularGauge = 5,
    kSceneLinearGauge = 6,
    kSceneBarGraph = 7,
};

class CD3DGObject {
  public:
    virtual ~CD3DGObject() = default;
    // Draws the object with the primitives of one rendering; returns 1.
    virtual int Draw(CRenderPass& pass) = 0;
};

// A new top-level object of a kind 1..7 with its defaults; null for any other
// kind.
std::unique_ptr<CD3DGObject> CreateSceneObject(int kind);
