// Reads arbitrary text as a stylesheet into an image table, then refreshes
// the objects from the same text: every input must end in objects or in a
// CCoreException, never in a crash, a hang or a huge allocation. The lists of
// the stylesheet must always match the objects of its image.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "CoreException.h"
#include "graph/raster/ImageTable.h"
#include "graph/stylesheet/Stylesheet.h"

namespace {

size_t ListedObjects(const CStylesheet& sheet) {
    return sheet.m_frames.size() + sheet.m_linePlots.size() + sheet.m_radarPlots.size() +
           sheet.m_textBoxes.size() + sheet.m_circularGauges.size() + sheet.m_linearGauges.size() +
           sheet.m_barGraphs.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CImageTable images;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both folder styles, so that texture names are resolved each way.
    const char* path = size % 2 == 0 ? "/srv/stylesheets/fuzz.xml" : "C:\\graphs\\fuzz.xml";
    CStylesheet sheet;
    try {
        sheet.LoadStylesheetText(text, path, images, nullptr);
    } catch (const CCoreException&) {
        if (sheet.IsLoaded() || ListedObjects(sheet) != 0)
            std::abort();
        return 0;
    }
    GraphImage* image = images.Find(sheet.GetImageId());
    if (image == nullptr || image->objects.size() != ListedObjects(sheet))
        std::abort();
    sheet.RefreshFromText(text);
    if (image->objects.size() != ListedObjects(sheet))
        std::abort();
    sheet.UnloadStylesheet();
    if (images.Find(sheet.GetImageId()) != nullptr)
        std::abort();
    return 0;
}
