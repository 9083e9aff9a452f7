/*
 * Keeps the graph images in an ordered map from id to image. CreateImage and DestroyImage add and
 * remove entries, the object methods append to an image found by id, and erasing an image destroys
 * the objects it owns.
 */
#include "graph/raster/ImageTable.h"

#include <algorithm>

int CImageTable::CreateImage(int width, int height) {
    int id = 1;
    // Keys are visited in ascending order, so the first gap wins: ids 1, 2, 4 give 3, and an empty
    // table gives 1.
    for (const auto& entry : m_images) {  // ascending keys
        if (entry.first != id)
            break;
        ++id;
    }
    GraphImage& image = m_images[id];
    image.width = std::clamp(width, 1, kMaxImageSide);
    image.height = std::clamp(height, 1, kMaxImageSide);
    return id;
}

CD3DGObject* CImageTable::CreateObject(int kind, int imageId) {
    GraphImage* image = Find(imageId);
    if (image == nullptr)
        return nullptr;
    std::unique_ptr<CD3DGObject> object = CreateSceneObject(kind);
    if (!object)
        return nullptr;
    CD3DGObject* raw = object.get();
    image->objects.push_back({std::move(object), kind});
    return raw;
}

bool CImageTable::AddObject(int imageId, std::unique_ptr<CD3DGObject> object, int kind) {
    GraphImage* image = Find(imageId);
    if (image == nullptr || !object)
        return false;
    image->objects.push_back({std::move(object), kind});
    return true;
}

void CImageTable::DestroyImage(int imageId) {
    // Erasing destroys the image's objects, and the id becomes free for the next CreateImage.
    m_images.erase(imageId);
}

GraphImage* CImageTable::Find(int imageId) {
    auto it = m_images.find(imageId);
    return it != m_images.end() ? &it->second : nullptr;
}
