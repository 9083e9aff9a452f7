// The stylesheet a graphic context has loaded: the graph image made from it
// in the rasterizer's image table, and the objects of that image by kind.
// The image owns the objects; the lists here only point at them, in document
// order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/raster/ImageTable.h"
#include "graph/scene/BarGraph.h"
#include "graph/scene/CircularGauge.h"
#include "graph/scene/Frame.h"
#include "graph/scene/LinePlot.h"
#include "graph/scene/LinearGauge.h"
#include "graph/scene/RadarPlot.h"
#include "graph/scene/TextBox.h"

class CContext;
class CStatsContext;
class CTraceLog;
class CXmlReader;

class CStylesheet {
  public:
    CStylesheet() = default;
    CStylesheet(const CStylesheet&) = delete;
    CStylesheet& operator=(const CStylesheet&) = delete;
    ~CStylesheet() { UnloadStylesheet(); }

    // Reads the stylesheet file at `path` and builds its image in `images`:
    // any stylesheet loaded before is unloaded first. Throws CCoreException
    // code 2 when the file cannot be read as XML, code 3 when its root is not
    // "stylesheet" or its image element is missing or has no usable size.
    void LoadStylesheet(const std::string& path, bool force, CImageTable& images, CTraceLog* log);
    // The same from a text in memory; `path` gives the folder of relative
    // textures and is the name the stylesheet is known by.
    void LoadStylesheetText(std::string_view xml, const std::string& path, CImageTable& images,
                            CTraceLog* log);
    // Destroys the image and its objects and forgets the stylesheet.
    void UnloadStylesheet();
    // The same, bracketed by the graph's unload trace lines when a
    // stylesheet is loaded.
    void UnloadTraced(CTraceLog* log);

    // Reads the file again through the template engine and refreshes every
    // object from it, by position. A file that cannot be read or no longer
    // parses changes nothing. Exceptions of the template engine (records
    // that cannot be loaded) reach the caller.
    void RestoreStylesheetFields(CContext& context, CStatsContext* stats);
    // Refreshes the objects from a stylesheet text (the file after template
    // filling); nothing changes when the text is not XML.
    void RefreshFromText(std::string_view xml);

    bool IsLoaded() const { return m_imageId != 0; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetFolder() const { return m_folder; }
    int GetImageId() const { return m_imageId; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    std::vector<CD3DGFrame*> m_frames;
    std::vector<CD3DGLinePlot*> m_linePlots;
    std::vector<CD3DGRadarPlot*> m_radarPlots;
    std::vector<CD3DGTextBox*> m_textBoxes;
    std::vector<CD3DGCircularGauge*> m_circularGauges;
    std::vector<CD3DGLinearGauge*> m_linearGauges;
    std::vector<CD3DGBarGraph*> m_barGraphs;

  private:
    void Build(CXmlReader& reader, const std::string& path, CImageTable& images, CTraceLog* log);
    void AddToList(int kind, CD3DGObject* object);
    // The object of `kind` at `position` among the loaded ones, or null.
    CD3DGObject* ObjectAt(int kind, size_t position) const;

    CImageTable* m_images = nullptr;  // the table holding the image
    std::string m_path;
    std::string m_folder;
    int m_imageId = 0;
    int m_width = 0;
    int m_height = 0;
};
