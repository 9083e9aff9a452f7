// The core object behind CCoreInterface: the context table, the three plugin
// slots, the rasterizer parameters and the two locks.
//
// Locks: m_lock (recursive) is held for the whole of every context operation
// and of AllocateContext, CloneContext, FreeContext and ResetD3DGraph. Process
// takes m_processLock first, which also keeps Process of other processes on
// this computer out. One part of a Process may run after both are released:
// the drawing and encoding of a graph (CContext::ProcessInSteps), which
// touches only its own context's pictures and the rasterizer's own locked
// caches. The context is busy meanwhile, and every way of reaching a context
// under the core lock (looking it up, broadcasting, freeing it, replacing the
// rasterizer) first waits for it to be idle, so every other guarantee of the
// two locks holds as before. Loading and unloading a plugin, and asking what a slot
// holds, take m_lock too: the options dialog changes plugins while other
// threads read records through them. InitD3DGraph takes m_lock too, as it
// replaces the rasterizer that busy contexts draw with. ShowPluginOptions
// takes no lock (the plugin may show a window and wait for the user), nor do
// SetLocale and GetD3DGraphCaps.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Context.h"
#include "CoreInterface.h"
#include "CoreLocale.h"
#include "graph/raster/ImageTable.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProcessLock.h"

class CInterface;
class CRasterizer;

class CCore : public CCoreInterface {
  public:
    explicit CCore(CTraceLog* log);
    ~CCore() override;

    const char* SetLocale(int category, const char* name) override;
    int Process(int id, int command, int reserved) override;
    int Control(int id, int command, int argument, void* value) override;
    int Inquire(int id, int command, int argument, void* value) override;
    int GetResult(int id, int command, int argument, void* value) override;
    int LoadPlugin(int slot, const char* path, void* argument) override;
    void UnloadPlugin(int slot) override;
    int IsPluginLoaded(int slot) override;
    const char* GetPluginName(int slot) override;
    int ShowPluginOptions(int slot) override;
    int InitD3DGraph(CPresentTarget* window, int deviceType, int multisampleType, int width,
                     int height) override;
    int GetD3DGraphCaps(int* entries, int count) override;
    void ResetD3DGraph() override;
    int AllocateContext(int kind) override;
    int CloneContext(int sourceId, int kind) override;
    void FreeContext(int id) override;

    CTraceLog* GetTraceLog() const { return m_log; }
    CCoreLocale& GetLocale() { return m_locale; }
    // The context of an id, null when there is none; waits while that
    // context is busy. Call with the core lock held (from inside a context
    // operation).
    CContext* FindContextOrNull(int id);
    // The same without waiting: the context may be busy, and only its busy
    // state may be asked. Core lock held.
    CContext* PeekContext(int id);
    // The plugin of a slot selector (0x0000, 0x1000, 0x2000), null when free.
    CInterface* GetPlugin(int slot);
    // The rasterizer shared by the graphic contexts, null until InitD3DGraph
    // succeeds. Use with the core lock held.
    CRasterizer* Rasterizer() { return m_rasterizer.get(); }
    // The graph images of the graphic contexts with their scene objects.
    // They belong to the core, not to the rasterizer, so that rebuilding the
    // rasterizer (ResetD3DGraph) leaves every context's loaded stylesheet
    // valid. Use with the core lock held.
    CImageTable& GraphImages() { return m_graphImages; }
    // The render counter shared by the graphic contexts of this core: every
    // rendering into the rasterizer's back buffer moves it on, so that a
    // context can tell whether the back buffer still holds its picture. Use
    // with the core lock held.
    int GetRenderCounter() const { return m_renderCounter; }
    int IncrementRenderCounter() { return ++m_renderCounter; }

    // The processing lock's name, shared by every process that loads the core.
    static constexpr const char* kProcessLockName = "VOVidodo_Process";

  private:
    struct PluginSlot {
        std::string path;  // empty exactly when the slot is free
        CInterface* plugin = nullptr;
        std::unique_ptr<CDynamicLibrary> library;
    };

    // Index 0..2 of a slot selector, -1 for any other value.
    static int SlotIndex(int slot);
    // The context of an id; throws code 6 when there is none.
    CContext& FindContext(int id);
    // The smallest free id, or kMaxContexts when the table is full.
    int FreeId() const;
    void FreeLibraryOf(PluginSlot& slot);
    // Waits until no context is busy. Core lock held.
    void WaitAllIdle();

    CTraceLog* m_log;
    CCoreLocale m_locale;
    PluginSlot m_slots[kSourceSlots];

    // Rasterizer parameters of the last InitD3DGraph, for ResetD3DGraph.
    CPresentTarget* m_window = nullptr;
    int m_deviceType = 1;
    int m_multisampleType = 0;
    int m_width = 640;
    int m_height = 480;
    CImageTable m_graphImages;  // declared before the rasterizer that draws them
    std::unique_ptr<CRasterizer> m_rasterizer;
    int m_renderCounter = 0;  // guarded by m_lock

    std::map<int, std::unique_ptr<CContext>> m_contexts;  // guarded by m_lock
    std::recursive_mutex m_lock;
    CProcessLock m_processLock;
};
