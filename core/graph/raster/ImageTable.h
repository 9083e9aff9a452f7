// The graph images of the rasterizer: each has a size and the ordered list of
// its top-level scene objects, which it owns. Identifiers are positive; a new
// image gets the smallest one no existing image uses.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "graph/scene/SceneObject.h"

// Images are bounded so that a size read from a user's file cannot ask for
// an unreasonable surface.
constexpr int kMaxImageSide = 8192;

struct GraphImage {
    struct Entry {
        std::unique_ptr<CD3DGObject> object;
        int kind;
    };
    int width = 0;
    int height = 0;
    std::vector<Entry> objects;  // drawn in this order
};

class CImageTable {
  public:
    // A new empty image; width and height are brought into 1..kMaxImageSide.
    int CreateImage(int width, int height);
    // A new object of `kind` appended to the image's list; null when the
    // image does not exist or the kind is not 1..7.
    CD3DGObject* CreateObject(int kind, int imageId);
    // Appends an object made elsewhere (drawings of tools and tests); false,
    // and the object is dropped, when the image does not exist.
    bool AddObject(int imageId, std::unique_ptr<CD3DGObject> object, int kind);
    // Destroys the image and its objects; nothing for an unknown id.
    void DestroyImage(int imageId);
    // The image, or null.
    GraphImage* Find(int imageId);
    void Clear() { m_images.clear(); }

  private:
    std::map<int, GraphImage> m_images;
};
