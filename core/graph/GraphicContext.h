// The graphic context: fills and renders a graph described by a stylesheet.
// The caller sets the stylesheet, the period and the sources, calls Process
// (with an output flag to have the picture encoded), then reads the encoded
// bytes, has them written to a file or presents the picture in a view.
//
// The rasterizer and its back buffer are shared by every graphic context of
// the core; the core's render counter tells a context whether the back
// buffer still holds its picture. A picture that is only encoded (commands
// 1038 and 1039) is drawn instead on a render target of its own, after the
// core's lock is released (ProcessInSteps), so that several are drawn at once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Context.h"
#include "GraphCommands.h"
#include "graph/stylesheet/Stylesheet.h"

class CRasterizer;
class CStatsContext;
struct GraphImage;

class CGraphicContext : public CContext {
  public:
    CGraphicContext(CCore* core, int id);
    // A clone of a graphic context keeps its point limit, smoothing mode and
    // stylesheet path; a clone of any other kind starts with the defaults.
    // No loaded stylesheet is shared.
    CGraphicContext(const CContext& source, int id);
    ~CGraphicContext() override;

    // Loads the stylesheet when its path changed, fills every series and
    // needle, renders, and with command 1038 or 1039 encodes the picture in
    // the format of the output flags (code 19 when none is set). Stylesheet
    // errors are codes 2 and 3, rasterizer failures 17 (device lost) or 1.
    int Process(int command) override;
    DeferredWork ProcessInSteps(int command) override;
    int Control(int command, int argument, void* value) override;
    bool Inquire(int command, int argument, void* value) override;
    int GetResult(int command, int argument, void* value) override;

    int GetPointLimit() const { return m_pointLimit; }
    int GetSmoothing() const { return m_smoothing; }
    const std::string& GetStylesheetPath() const { return m_requestedPath; }
    const CStylesheet& Stylesheet() const { return m_stylesheet; }
    int GetRenderStamp() const { return m_renderStamp; }
    const std::vector<unsigned char>& EncodedImage() const { return m_encoded; }

    // The filling steps of a rendering, for callers that render themselves.
    void UpdateLineplots();
    void UpdateBarGraph();
    void UpdateRadarPlots();
    void UpdateCircularGauges();
    void UpdateLinearGauges();

    // The render stamp of a context whose picture is not in the back buffer.
    static constexpr int kNotInBackBuffer = -1;

  private:
    // The core's rasterizer; throws code 1 when it was never initialised.
    CRasterizer& RequireRasterizer() const;
    // The linked statistics context, looked up afresh; null when none.
    CStatsContext* LinkedStats() const;

    // Needle values by gauge (circular gauges, then linear ones) and
    // position, with the binding they were set for.
    using NeedleValues = std::vector<std::vector<std::pair<std::string, double>>>;
    NeedleValues SaveNeedleValues() const;
    void RestoreNeedleValues(const NeedleValues& saved);

    void LoadStylesheet(const std::string& path, bool force);
    void UnloadStylesheet();
    void UpdateTemplateData();
    void RenderGraph(bool update);
    void PresentGraph(const GraphPresentBlock& block);
    void AnimatedPresent(const GraphPresentBlock& block);
    void SaveImageInMemory(int format, uint32_t flag);
    // The deferred part of an encoding Process: draws the image on a render
    // target of its own and encodes it into m_encoded. Runs without the
    // core's lock while the context is busy.
    void DrawAndEncode(CRasterizer& rasterizer, GraphImage& image, int format, uint32_t flag);
    void FreeEncodedImage();

    void FillLineplotValues(CD3DGLinePlot& plot, D3DGSeries& series, int probe);
    void FillLineplotVariations(CD3DGLinePlot& plot, D3DGSeries& series, int probe);
    void FillLineplotRates(CD3DGLinePlot& plot, D3DGSeries& series, int probe);
    // Appends the points of a statistics series named by the series' binding
    // (no-value markers as NaN, which the drawing leaves as gaps).
    void FillStatsSeries(D3DGSeries& series);
    void UpdateNeedle(CD3DGGaugeIndex& needle);
    // Sets a needle from the last value, variation ("var_" + key) or rate
    // ("rate_" + key) of the period, when there is one.
    void SetNeedleToLast(CD3DGGaugeIndex& needle, const std::string& name);
    void Resample(int probe, D3DGSeries& series, int count);

    std::string m_requestedPath;
    int m_pointLimit = 500;
    int m_smoothing = kSmoothingNone;
    int m_renderStamp = 0;
    CStylesheet m_stylesheet;
    std::vector<unsigned char> m_encoded;
    uint32_t m_encodedFlag = 0;
};
