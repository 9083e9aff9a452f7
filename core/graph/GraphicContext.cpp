// Commands, processing, rendering, presenting and encoding of the graphic
// context. Filling the series and needles lives in the *Update.cpp files.
#include "graph/GraphicContext.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Core.h"
#include "CoreException.h"
#include "OperationTrace.h"
#include "TraceLog.h"
#include "ValuePointer.h"
#include "graph/TimeTicks.h"
#include "graph/raster/D3DGException.h"
#include "graph/raster/Rasterizer.h"
#include "graph/raster/RenderTarget.h"
#include "stats/StatsContext.h"

namespace {

// Turns a rasterizer failure into the core's exception: a lost device into
// code 17, which tells the program to reset the rasterizer, anything else
// into code 1 with the rasterizer's own message. The trace lines (either may
// be null) say where it happened.
[[noreturn]] void RasterizerFailure(CTraceLog* log, const D3DGException& e, const char* lostLine,
                                    const char* failLine) {
    if (e.Code() == kD3DGDeviceLost) {
        if (lostLine != nullptr)
            TraceMessage(log, kTracePlain, kTraceVerbose, "%s", lostLine);
        throw CCoreException(kErrorDeviceLost);
    }
    if (failLine != nullptr)
        TraceMessage(log, kTracePlain, kTraceVerbose, "%s", failLine);
    throw CCoreException(kErrorRender, e.Message());
}

void WriteText(const std::string& text, int argument, void* value) {
    if (IsSizeQuery(argument))
        WriteValue(value, static_cast<int32_t>(text.size()));
    else
        std::memcpy(value, text.data(), text.size());
}

}  // namespace

CGraphicContext::CGraphicContext(CCore* core, int id) : CContext(core, id) {}

CGraphicContext::CGraphicContext(const CContext& source, int id) : CContext(source, id) {
    if (const auto* other = dynamic_cast<const CGraphicContext*>(&source)) {
        m_pointLimit = other->m_pointLimit;
        m_smoothing = other->m_smoothing;
        m_requestedPath = other->m_requestedPath;
    }
}

CGraphicContext::~CGraphicContext() {
    UnloadStylesheet();
}

CRasterizer& CGraphicContext::RequireRasterizer() const {
    CRasterizer* rasterizer = m_core->Rasterizer();
    if (rasterizer == nullptr) {
        TraceMessage(GetTraceLog(), kTracePlain, kTraceVerbose, "Rasterizer not initialised");
        throw CCoreException(kErrorRender,
                             "The graph rasterizer is not initialised: call InitD3DGraph before "
                             "rendering graphs.");
    }
    return *rasterizer;
}

CStatsContext* CGraphicContext::LinkedStats() const {
    const int id = GetStatsContextId();
    if (id == -1)
        return nullptr;
    return dynamic_cast<CStatsContext*>(m_core->FindContextOrNull(id));
}

int CGraphicContext::Process(int command) {
    const DeferredWork rest = ProcessInSteps(command);
    if (rest)
        rest();
    return 1;
}

CContext::DeferredWork CGraphicContext::ProcessInSteps(int command) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::Process");
    CContext::Process(command);
    if (m_requestedPath != m_stylesheet.GetPath() || m_requestedPath.empty())
        LoadStylesheet(m_requestedPath, false);
    FreeEncodedImage();
    const int code = CommandOf(command);
    const bool encode = code == kGraphSaveFile || code == kGraphImageBytes;
    const uint32_t flags = static_cast<uint32_t>(command);
    uint32_t flag = 0;
    int format = 0;
    if ((flags & kGraphJpeg) != 0) {
        flag = kGraphJpeg;
        format = kFormatJpeg;
    } else if ((flags & kGraphBmp) != 0) {
        flag = kGraphBmp;
        format = kFormatBmp;
    } else if ((flags & kGraphPng) != 0) {
        flag = kGraphPng;
        format = kFormatPng;
    }
    GraphImage* image = m_core->GraphImages().Find(m_stylesheet.GetImageId());
    if (encode && flag != 0 && image != nullptr) {
        // A picture that is only encoded: its data are gathered now, under
        // the core's lock; it is drawn on a render target of its own and
        // encoded after the lock is released (DrawAndEncode).
        CRasterizer& rasterizer = RequireRasterizer();
        TraceMessage(GetTraceLog(), kTraceStarting, kTraceVerbose, "%s",
                     "CGraphicContext::RenderGraph");
        UpdateTemplateData();
        m_renderStamp = kNotInBackBuffer;
        return [this, &rasterizer, image, format, flag] {
            DrawAndEncode(rasterizer, *image, format, flag);
        };
    }
    RenderGraph(true);
    if (encode) {
        if (flag == 0)
            throw CCoreException(kErrorControlFlag);
        FreeEncodedImage();
        SaveImageInMemory(format, flag);
    }
    trace.Return();
    return {};
}

void CGraphicContext::DrawAndEncode(CRasterizer& rasterizer, GraphImage& image, int format,
                                    uint32_t flag) {
    struct Held {
        CRasterizer& rasterizer;
        std::unique_ptr<RenderTarget> target;
        ~Held() { rasterizer.ReleaseTarget(std::move(target)); }
    } held{rasterizer, nullptr};
    try {
        held.target = rasterizer.AcquireTarget();
        rasterizer.RenderOn(*held.target, image);
    } catch (const D3DGException& e) {
        RasterizerFailure(GetTraceLog(), e,
                          "Exception during graphic rendering (Rasterizer device lost)",
                          "Exception during graphic rendering (Rasterizer Fail)");
    }
    TraceMessage(GetTraceLog(), kTraceReturning, kTraceVerbose, "%s",
                 "CGraphicContext::RenderGraph");
    COperationTrace save(GetTraceLog(), "CGraphicContext::SaveImageInMemory");
    try {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        rasterizer.EncodeOn(*held.target, format, image, &bytes, &size);
        m_encoded.assign(bytes, bytes + size);
        m_encodedFlag = flag;
    } catch (const D3DGException& e) {
        RasterizerFailure(GetTraceLog(), e, "Exception occured (C_RASTERIZER_DEVICE_LOST)",
                          "Exception occured (C_RASTERIZER_FAIL)");
    }
    save.Return();
    TraceMessage(GetTraceLog(), kTraceReturning, kTraceVerbose, "%s", "CGraphicContext::Process");
}

int CGraphicContext::Control(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::Control");
    int result = 1;
    switch (CommandOf(command)) {
        case kGraphSmoothing: {
            const int mode = value != nullptr ? ReadValue<int32_t>(value) : 0;
            if (mode >= kSmoothingFirst && mode <= kSmoothingSpline)
                m_smoothing = mode;
            else
                result = 0;
            break;
        }
        case kGraphStylesheet:
            m_requestedPath = value != nullptr ? static_cast<const char*>(value) : "";
            break;
        case kGraphReload:
            // The requested file is read again from disk, even when it is
            // the one already loaded.
            LoadStylesheet(m_requestedPath, true);
            break;
        case kGraphPointLimit:
            if (value != nullptr)
                m_pointLimit = ReadValue<int32_t>(value);
            else
                result = 0;
            break;
        default: result = CContext::Control(command, argument, value); break;
    }
    trace.Return();
    return result;
}

bool CGraphicContext::Inquire(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::Inquire");
    bool known = value != nullptr;
    switch (CommandOf(command)) {
        case kGraphStylesheet:
            if (known)
                WriteText(m_requestedPath, argument, value);
            break;
        case kGraphPointLimit:
            if (known)
                WriteValue(value, static_cast<int32_t>(m_pointLimit));
            break;
        case kGraphImageWidth:
        case kGraphImageHeight:
        case kGraphImageId: {
            known = known && m_stylesheet.IsLoaded();
            if (!known)
                break;
            const int code = CommandOf(command);
            const int answer = code == kGraphImageWidth    ? m_stylesheet.GetWidth()
                               : code == kGraphImageHeight ? m_stylesheet.GetHeight()
                                                           : m_stylesheet.GetImageId();
            WriteValue(value, static_cast<int32_t>(answer));
            break;
        }
        default: known = CContext::Inquire(command, argument, value); break;
    }
    trace.Return();
    return known;
}

int CGraphicContext::GetResult(int command, int argument, void* value) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::GetResult");
    int result = 1;
    switch (CommandOf(command)) {
        case kGraphPresent:
            if (value != nullptr)
                PresentGraph(ReadValue<GraphPresentBlock>(value));
            break;
        case kGraphAnimate:
            if (value != nullptr)
                AnimatedPresent(ReadValue<GraphPresentBlock>(value));
            break;
        case kGraphSaveFile: {
            if (value == nullptr || m_encoded.empty())
                break;
            const char* path = static_cast<const char*>(value);
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(m_encoded.data()),
                       static_cast<std::streamsize>(m_encoded.size()));
            file.close();
            if (!file) {
                // A graph that silently fails to reach its file would leave
                // an old picture on a web page without anyone knowing.
                const int error = errno;
                TraceMessage(GetTraceLog(), kTracePlain, kTraceVerbose,
                             "Unable to write the graph image");
                throw CCoreException(
                    kErrorRender, std::string("Unable to write the graph image to ") + path + ": " +
                                      std::strerror(error) +
                                      ". Check that the folder exists and "
                                      "can be written.");
            }
            break;
        }
        case kGraphImageBytes:
            if (value == nullptr)
                break;
            if (IsSizeQuery(argument))
                WriteValue(value, static_cast<int32_t>(m_encoded.size()));
            else if (!m_encoded.empty())
                std::memcpy(value, m_encoded.data(), m_encoded.size());
            break;
        default: result = CContext::GetResult(command, argument, value); break;
    }
    trace.Return();
    return result;
}

void CGraphicContext::LoadStylesheet(const std::string& path, bool force) {
    // An empty path unloads the current stylesheet and fails like a file
    // that cannot be read (code 2). Traced by the stylesheet reader under
    // this context's name.
    m_stylesheet.LoadStylesheet(path, force, m_core->GraphImages(), GetTraceLog());
    for (CD3DGLinePlot* plot : m_stylesheet.m_linePlots)
        plot->m_xAxis.m_labelFormatter = FormatTimeLabel;
}

void CGraphicContext::UnloadStylesheet() {
    m_stylesheet.UnloadTraced(GetTraceLog());
}

void CGraphicContext::UpdateTemplateData() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateTemplateData");
    {
        // The re-reading rebuilds the needle lists; a needle whose reading
        // is missing this time must still show its last value, not 0.
        const NeedleValues needles = SaveNeedleValues();
        COperationTrace restore(GetTraceLog(), "CGraphicContext::RestoreStylesheetFields");
        m_stylesheet.RestoreStylesheetFields(*this, LinkedStats());
        restore.Return();
        RestoreNeedleValues(needles);
    }
    UpdateRadarPlots();
    UpdateLineplots();
    UpdateBarGraph();
    UpdateCircularGauges();
    UpdateLinearGauges();
    trace.Return();
}

CGraphicContext::NeedleValues CGraphicContext::SaveNeedleValues() const {
    NeedleValues saved;
    auto save = [&saved](const std::vector<std::unique_ptr<CD3DGGaugeIndex>>& needles) {
        saved.emplace_back();
        for (const auto& needle : needles)
            saved.back().emplace_back(needle->m_binding, needle->m_value);
    };
    for (const CD3DGCircularGauge* gauge : m_stylesheet.m_circularGauges)
        save(gauge->m_needles);
    for (const CD3DGLinearGauge* gauge : m_stylesheet.m_linearGauges)
        save(gauge->m_needles);
    return saved;
}

void CGraphicContext::RestoreNeedleValues(const NeedleValues& saved) {
    size_t gaugeIndex = 0;
    // A needle gets its value back when it is still at the same place of
    // the same gauge with the same binding.
    auto restore = [&](std::vector<std::unique_ptr<CD3DGGaugeIndex>>& needles) {
        if (gaugeIndex >= saved.size())
            return;
        const auto& values = saved[gaugeIndex++];
        for (size_t j = 0; j < needles.size() && j < values.size(); ++j) {
            if (needles[j]->m_binding == values[j].first)
                needles[j]->m_value = values[j].second;
        }
    };
    for (CD3DGCircularGauge* gauge : m_stylesheet.m_circularGauges)
        restore(gauge->m_needles);
    for (CD3DGLinearGauge* gauge : m_stylesheet.m_linearGauges)
        restore(gauge->m_needles);
}

void CGraphicContext::RenderGraph(bool update) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::RenderGraph");
    CRasterizer& rasterizer = RequireRasterizer();
    if (update)
        UpdateTemplateData();
    m_renderStamp = m_core->IncrementRenderCounter();
    try {
        rasterizer.Render(m_stylesheet.GetImageId());
    } catch (const D3DGException& e) {
        RasterizerFailure(GetTraceLog(), e,
                          "Exception during graphic rendering (Rasterizer device lost)",
                          "Exception during graphic rendering (Rasterizer Fail)");
    }
    trace.Return();
}

void CGraphicContext::PresentGraph(const GraphPresentBlock& block) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::PresentGraph");
    CRasterizer& rasterizer = RequireRasterizer();
    if (!m_stylesheet.IsLoaded()) {
        TraceMessage(GetTraceLog(), kTracePlain, kTraceVerbose, "No graph to present");
        throw CCoreException(kErrorRender,
                             "No graph to present: process the graphic context first.");
    }
    // Another context drew into the shared back buffer since: draw this
    // picture again from its objects, without fetching the data again.
    if (m_core->GetRenderCounter() != m_renderStamp)
        RenderGraph(false);
    try {
        rasterizer.Present(block.target, m_stylesheet.GetImageId(), block.x, block.y, block.left,
                           block.top, block.right, block.bottom);
    } catch (const D3DGException& e) {
        RasterizerFailure(GetTraceLog(), e,
                          "Exception during graphic presentation (Rasterizer device lost)",
                          "Exception during graphic presentation (Rasterizer Fail)");
    }
    trace.Return();
}

void CGraphicContext::AnimatedPresent(const GraphPresentBlock& block) {
    CRasterizer& rasterizer = RequireRasterizer();
    try {
        rasterizer.AnimatedPresent(block.target, m_stylesheet.GetImageId(), block.x, block.y,
                                   block.left, block.top, block.right, block.bottom);
    } catch (const D3DGException& e) {
        RasterizerFailure(GetTraceLog(), e, nullptr, nullptr);
    }
    // The animation leaves other pixels in the back buffer.
    m_core->IncrementRenderCounter();
}

void CGraphicContext::SaveImageInMemory(int format, uint32_t flag) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::SaveImageInMemory");
    CRasterizer& rasterizer = RequireRasterizer();
    try {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        rasterizer.Encode(format, m_stylesheet.GetImageId(), &bytes, &size);
        m_encoded.assign(bytes, bytes + size);
        m_encodedFlag = flag;
        rasterizer.CloseOutput();
    } catch (const D3DGException& e) {
        rasterizer.CloseOutput();
        RasterizerFailure(GetTraceLog(), e, "Exception occured (C_RASTERIZER_DEVICE_LOST)",
                          "Exception occured (C_RASTERIZER_FAIL)");
    }
    trace.Return();
}

void CGraphicContext::FreeEncodedImage() {
    m_encoded.clear();
    m_encoded.shrink_to_fit();
    m_encodedFlag = 0;
}
