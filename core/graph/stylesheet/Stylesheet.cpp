/*
 * Builds a graph image and its objects from a stylesheet read from a file or from text, and later
 * refreshes those objects from a filled-in copy. Loading first unloads any earlier stylesheet,
 * then checks the root and the image element's size and creates the image in the image table. It
 * then creates one object per known element among the root's children, reads it and records it in
 * the list of its kind. A refresh walks a new text the same way but matches each element to an
 * existing object by kind and position, adding nothing. Load errors are traced, then thrown as
 * CCoreException.
 */
#include "graph/stylesheet/Stylesheet.h"

#include <array>

#include "CoreException.h"
#include "OperationTrace.h"
#include "TraceLog.h"
#include "graph/stylesheet/AttributeReaders.h"
#include "graph/stylesheet/ElementReaders.h"
#include "graph/stylesheet/TexturePath.h"
#include "graph/stylesheet/XmlReader.h"

namespace {

// Being noreturn, it can end a failing branch with nothing after it.
[[noreturn]] void Fail(CTraceLog* log, int code, const char* traceLine, std::string message) {
    TraceMessage(log, kTracePlain, kTraceVerbose, "%s", traceLine);
    throw CCoreException(code, std::move(message));
}

// The image size of the `image` element (current in `reader`); throws
// code 3 when it is missing or out of range.
void ReadImageSize(CXmlReader& reader, CTraceLog* log, int& width, int& height) {
    uint32_t w = 0;
    uint32_t h = 0;
    // The chain stops at the first missing or unparsable attribute, and every such case gives the
    // same missing-size error.
    bool found = reader.GetAttributes() && reader.GetAttribute("width") &&
                 ParseUnsigned(reader.Value(), w) && reader.GetAttribute("height") &&
                 ParseUnsigned(reader.Value(), h);
    if (!found) {
        Fail(log, kErrorInvalidStylesheet, "Image size missing",
             "Image size missing: the image element needs width and height attributes, in "
             "pixels (1 to " +
                 std::to_string(kMaxImageSide) + ").");
    }
    // Example: width 0 and height 300 fail here with the message "Image size 0 x 300 is out of
    // range".
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) {
        Fail(log, kErrorInvalidStylesheet, "Image size out of range",
             "Image size " + std::to_string(w) + " x " + std::to_string(h) +
                 " is out of range (1 to " + std::to_string(kMaxImageSide) + " pixels).");
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

}  // namespace

void CStylesheet::LoadStylesheet(const std::string& path, bool force, CImageTable& images,
                                 CTraceLog* log) {
    COperationTrace trace(log, "CGraphicContext::LoadStylesheet");
    // A new reading always starts from nothing: reloading the same path
    // without unloading would leave a second image and doubled lists.
    (void)force;
    // Unloading comes before the file is read, so a file that fails to load leaves no stylesheet
    // loaded at all.
    UnloadTraced(log);
    CXmlReader reader;
    reader.SetFolder(StylesheetFolder(path));
    if (!reader.LoadFile(path))
        Fail(log, kErrorLoadStylesheet, "Unable to open stylesheet",
             "Unable to load stylsheet.\n" + path);
    Build(reader, path, images, log);
    trace.Return();
}

void CStylesheet::LoadStylesheetText(std::string_view xml, const std::string& path,
                                     CImageTable& images, CTraceLog* log) {
    COperationTrace trace(log, "CGraphicContext::LoadStylesheet");
    UnloadTraced(log);
    CXmlReader reader;
    reader.SetFolder(StylesheetFolder(path));
    if (!reader.LoadText(xml))
        Fail(log, kErrorLoadStylesheet, "Unable to open stylesheet",
             "Unable to load stylsheet.\n" + path);
    Build(reader, path, images, log);
    trace.Return();
}

void CStylesheet::Build(CXmlReader& reader, const std::string& path, CImageTable& images,
                        CTraceLog* log) {
    // The name checked is that of the node the reader stands on right after loading.
    if (reader.NodeName() != "stylesheet")
        Fail(log, kErrorInvalidStylesheet, "Stylesheet node missing", "Stylesheet node missing.");
    if (!reader.SelectChild("image"))
        Fail(log, kErrorInvalidStylesheet, "Image node missing", "Image node missing.");
    int width = 0;
    int height = 0;
    // The size is checked before the image exists, so a bad size throws without creating an image.
    ReadImageSize(reader, log, width, height);

    m_images = &images;
    m_imageId = images.CreateImage(width, height);
    m_width = width;
    m_height = height;
    m_folder = reader.GetFolder();

    // ReadImageSize leaves the reader on the image element; going back to the root makes the walk
    // cover all of the root's children.
    reader.GoToRoot();
    if (reader.FirstChild()) {
        do {
            int kind = SceneKindOfElement(reader.NodeName());
            // In a do-while, continue still runs the NextSibling condition, so skipped elements
            // advance the walk too.
            if (kind == 0)
                continue;
            CD3DGObject* object = images.CreateObject(kind, m_imageId);
            if (object == nullptr)
                continue;
            // Objects enter their kind's list in document order, which is the order
            // RefreshFromText matches against.
            AddToList(kind, object);
            ReadGraphicElement(reader, kind, *object, StylesheetReading::kFirst);
        } while (reader.NextSibling());
    }
    m_path = path;
}

void CStylesheet::UnloadStylesheet() {
    // Only a created image is destroyed. The lists just point at its objects, so clearing them
    // frees nothing.
    if (m_images != nullptr && m_imageId != 0)
        m_images->DestroyImage(m_imageId);
    m_images = nullptr;
    m_imageId = 0;
    m_width = m_height = 0;
    m_path.clear();
    m_folder.clear();
    m_frames.clear();
    m_linePlots.clear();
    m_radarPlots.clear();
    m_textBoxes.clear();
    m_circularGauges.clear();
    m_linearGauges.clear();
    m_barGraphs.clear();
}

void CStylesheet::UnloadTraced(CTraceLog* log) {
    // With nothing loaded the fields are still reset, but no trace lines are written.
    if (!IsLoaded()) {
        UnloadStylesheet();
        return;
    }
    COperationTrace trace(log, "CGraphicContext::UnloadStylesheet");
    UnloadStylesheet();
    trace.Return();
}

void CStylesheet::RefreshFromText(std::string_view xml) {
    if (!IsLoaded())
        return;
    CXmlReader reader;
    reader.SetFolder(m_folder);
    // A text that does not parse, or whose root is not stylesheet, is ignored and leaves every
    // object as it was.
    if (!reader.LoadText(xml) || reader.NodeName() != "stylesheet")
        return;
    // One counter per scene kind: the third lineplot element in the text gets position 2 and so
    // updates m_linePlots[2].
    std::array<size_t, kSceneBarGraph + 1> positions{};
    if (!reader.FirstChild())
        return;
    do {
        int kind = SceneKindOfElement(reader.NodeName());
        if (kind == 0)
            continue;
        // The counter advances even when no object exists at that position, so elements beyond
        // those the first reading built change nothing.
        CD3DGObject* object = ObjectAt(kind, positions[kind]++);
        if (object != nullptr)
            ReadGraphicElement(reader, kind, *object, StylesheetReading::kRefresh);
    } while (reader.NextSibling());
}

void CStylesheet::AddToList(int kind, CD3DGObject* object) {
    // Each cast relies on CreateObject having made an object of the kind asked for; other kinds
    // are not listed.
    switch (kind) {
        case kSceneFrame: m_frames.push_back(static_cast<CD3DGFrame*>(object)); break;
        case kSceneLinePlot: m_linePlots.push_back(static_cast<CD3DGLinePlot*>(object)); break;
        case kSceneRadarPlot: m_radarPlots.push_back(static_cast<CD3DGRadarPlot*>(object)); break;
        case kSceneTextBox: m_textBoxes.push_back(static_cast<CD3DGTextBox*>(object)); break;
        case kSceneCircularGauge:
            m_circularGauges.push_back(static_cast<CD3DGCircularGauge*>(object));
            break;
        case kSceneLinearGauge:
            m_linearGauges.push_back(static_cast<CD3DGLinearGauge*>(object));
            break;
        case kSceneBarGraph: m_barGraphs.push_back(static_cast<CD3DGBarGraph*>(object)); break;
        default: break;
    }
}

CD3DGObject* CStylesheet::ObjectAt(int kind, size_t position) const {
    auto at = [position](const auto& list) -> CD3DGObject* {
        // A position past the end of the list gives null instead of reading out of range.
        return position < list.size() ? list[position] : nullptr;
    };
    switch (kind) {
        case kSceneFrame: return at(m_frames);
        case kSceneLinePlot: return at(m_linePlots);
        case kSceneRadarPlot: return at(m_radarPlots);
        case kSceneTextBox: return at(m_textBoxes);
        case kSceneCircularGauge: return at(m_circularGauges);
        case kSceneLinearGauge: return at(m_linearGauges);
        case kSceneBarGraph: return at(m_barGraphs);
        default: return nullptr;
    }
}
