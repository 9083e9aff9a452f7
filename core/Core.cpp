#include "Core.h"

#include <cstddef>
#include <memory>
#include <string>

#include "ContextFactory.h"
#include "PluginInterface.h"
#include "TraceLog.h"
#include "graph/raster/Rasterizer.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

CCore::CCore(CTraceLog* log) : m_log(log), m_processLock(kProcessLockName) {
    if (!m_processLock.IsShared()) {
        TraceMessage(m_log, kTraceWarning, kTraceVerbose,
                     "Unable to open the lock file %s: processing is serialised in this "
                     "process only",
                     m_processLock.GetPath().c_str());
    }
}

CCore::~CCore() {
    {
        Guard guard(m_lock);
        WaitAllIdle();
        m_contexts.clear();  // a map: ascending id order
    }
    UnloadPlugin(kSource0);
    UnloadPlugin(kSource1);
    UnloadPlugin(kSource2);
    m_rasterizer.reset();
}

const char* CCore::SetLocale(int category, const char* name) {
    return m_locale.Set(category, name);
}

CContext& CCore::FindContext(int id) {
    CContext* context = FindContextOrNull(id);
    if (context == nullptr)
        throw CCoreException(kErrorContextId, "Context ID : " + std::to_string(id));
    return *context;
}

CContext* CCore::FindContextOrNull(int id) {
    auto found = m_contexts.find(id);
    if (found == m_contexts.end() || !found->second)
        return nullptr;
    found->second->WaitIdle();
    return found->second.get();
}

CContext* CCore::PeekContext(int id) {
    auto found = m_contexts.find(id);
    return found == m_contexts.end() ? nullptr : found->second.get();
}

void CCore::WaitAllIdle() {
    for (auto& entry : m_contexts)
        entry.second->WaitIdle();
}

int CCore::Process(int id, int command, int /*reserved*/) {
    CContext* context = nullptr;
    CContext::DeferredWork rest;
    {
        CProcessLockGuard processing(m_processLock);
        Guard guard(m_lock);
        CCoreLocaleScope locale(m_locale);
        TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::Process");
        try {
            context = &FindContext(id);
            rest = context->ProcessInSteps(command);
        } catch (...) {
            TraceMessage(m_log, kTracePlain, kTraceVerbose,
                         "Exception occured during context processing");
            throw;
        }
        if (!rest) {
            // Work done under the locks returns under them, so that the
            // trace of one process's Process is never split by another's.
            TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::Process");
            return 1;
        }
        context->MarkBusy();
    }
    {
        // The part that needs no lock (a graph's drawing and encoding) runs
        // here, while other threads and processes use the core. Anything
        // that would reach this context, or replace the rasterizer, waits
        // for it to be idle again.
        struct Idle {
            CContext* context;
            ~Idle() { context->MarkIdle(); }
        } idle{context};
        CCoreLocaleScope locale(m_locale);
        try {
            rest();
        } catch (...) {
            TraceMessage(m_log, kTracePlain, kTraceVerbose,
                         "Exception occured during context processing");
            throw;
        }
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::Process");
    return 1;
}

int CCore::Control(int id, int command, int argument, void* value) {
    Guard guard(m_lock);
    CCoreLocaleScope locale(m_locale);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::Control");
    try {
        if (id == kBroadcastContext) {
            for (auto& entry : m_contexts) {
                entry.second->WaitIdle();
                entry.second->Control(command, argument, value);
            }
        } else {
            FindContext(id).Control(command, argument, value);
        }
    } catch (...) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose,
                     "Exception occured during Control context id = %d", id);
        throw;
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::Control");
    return 1;
}

int CCore::Inquire(int id, int command, int argument, void* value) {
    Guard guard(m_lock);
    CCoreLocaleScope locale(m_locale);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::Inquire");
    try {
        FindContext(id).Inquire(command, argument, value);
    } catch (...) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose,
                     "Exception occured during Inquire context id = %d", id);
        throw;
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::Inquire");
    return 1;
}

int CCore::GetResult(int id, int command, int argument, void* value) {
    Guard guard(m_lock);
    CCoreLocaleScope locale(m_locale);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::GetResult");
    int result;
    try {
        result = FindContext(id).GetResult(command, argument, value);
    } catch (...) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose,
                     "Exception occured during GetResult context id = %d", id);
        throw;
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::GetResult");
    return result;
}

int CCore::SlotIndex(int slot) {
    switch (slot) {
        case kSource0: return 0;
        case kSource1: return 1;
        case kSource2: return 2;
        default: return -1;
    }
}

CInterface* CCore::GetPlugin(int slot) {
    const int index = SlotIndex(slot);
    return index < 0 ? nullptr : m_slots[index].plugin;
}

int CCore::LoadPlugin(int slot, const char* path, void* argument) {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::LoadPlugin");
    const std::string file = path != nullptr ? path : "";
    TraceMessage(m_log, kTraceInformation, kTraceVerbose, "Loading plugin %s", file.c_str());
    const int index = SlotIndex(slot);
    if (index < 0) {
        TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::LoadPlugin");
        return 1;
    }
    PluginSlot& s = m_slots[index];
    if (!s.path.empty() && s.path == file)
        return 1;  // the loaded plugin stays
    if (!s.path.empty())
        UnloadPlugin(slot);

    std::string reason;
    std::unique_ptr<CDynamicLibrary> library = CDynamicLibrary::Open(file, &reason);
    if (!library) {
        TraceMessage(m_log, kTraceError, kTraceVerbose, "Unable to LoadLibray");
        TraceMessage(m_log, kTraceInformation, kTraceVerbose, "%s", reason.c_str());
        return 0;
    }
    auto create = reinterpret_cast<PluginCreateFunc>(library->Find("Create"));
    if (create == nullptr) {
        TraceMessage(m_log, kTraceError, kTraceVerbose, "Unable to GetProcAddress");
        return 0;
    }
    CInterface* plugin = create(slot, argument);
    if (plugin == nullptr) {
        TraceMessage(m_log, kTraceError, kTraceVerbose, "Unable to retrieve plugin interface");
        return 0;  // the library is freed again: nothing of it is in use
    }
    s.path = file;
    s.plugin = plugin;
    s.library = std::move(library);
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::LoadPlugin");
    return 1;
}

void CCore::UnloadPlugin(int slot) {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::UnloadPlugin");
    const int index = SlotIndex(slot);
    if (index >= 0 && !m_slots[index].path.empty()) {
        PluginSlot& s = m_slots[index];
        TraceMessage(m_log, kTraceInformation, kTraceVerbose, "Unload plugin %s", s.path.c_str());
        auto destroy = reinterpret_cast<PluginDestroyFunc>(s.library->Find("Destroy"));
        if (destroy != nullptr) {
            destroy(s.plugin);
        } else {
            TraceMessage(m_log, kTraceError, kTraceVerbose,
                         "Plugin %s exports no Destroy: its object is left as it is",
                         s.path.c_str());
        }
        s.plugin = nullptr;
        s.library.reset();
        s.path.clear();
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::UnloadPlugin");
}

int CCore::IsPluginLoaded(int slot) {
    Guard guard(m_lock);
    const int index = SlotIndex(slot);
    return index >= 0 && !m_slots[index].path.empty() ? 1 : 0;
}

const char* CCore::GetPluginName(int slot) {
    Guard guard(m_lock);
    const int index = SlotIndex(slot);
    return index >= 0 ? m_slots[index].path.c_str() : "";
}

int CCore::ShowPluginOptions(int slot) {
    CInterface* plugin = GetPlugin(slot);
    return plugin != nullptr ? plugin->ShowOptions() : 0;
}

int CCore::InitD3DGraph(CPresentTarget* window, int deviceType, int multisampleType, int width,
                        int height) {
    // The core lock, and every context idle: a graph drawn outside the lock
    // uses the rasterizer being replaced here.
    Guard guard(m_lock);
    WaitAllIdle();
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::InitD3DGraph");
    m_window = window;
    m_deviceType = (deviceType >= 1 && deviceType <= 3) ? deviceType : 1;
    m_multisampleType = multisampleType;
    m_width = width;
    m_height = height;
    m_rasterizer.reset();
    try {
        auto rasterizer = std::make_unique<CRasterizer>(m_log, m_graphImages);
        rasterizer->Initialise(m_window, m_deviceType, m_multisampleType, m_width, m_height);
        m_rasterizer = std::move(rasterizer);
    } catch (...) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose, "Error during D3DGraph initialization");
        throw CCoreException(kErrorInitRasterizer);
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::InitD3DGraph");
    return 1;
}

int CCore::GetD3DGraphCaps(int* entries, int count) {
    // The software renderer serves the three device types alike with a
    // 32-bit ARGB back buffer; it draws either aliased (multisample type 0)
    // or antialiased, offered as multisample type 2.
    constexpr int kEntryInts = 19;
    constexpr int kAntialiasedType = 2;
    for (int i = 0; entries != nullptr && i < count; ++i) {
        int* entry = entries + static_cast<ptrdiff_t>(i) * kEntryInts;
        const bool usable = entry[0] >= 1 && entry[0] <= 3;
        entry[1] = usable ? 1 : 0;
        if (!usable)
            continue;
        for (int type = 0; type <= 16; ++type)
            entry[2 + type] = (type == 0 || type == kAntialiasedType) ? 1 : 0;
    }
    return 1;
}

void CCore::ResetD3DGraph() {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::ResetD3DGraph");
    try {
        InitD3DGraph(m_window, m_deviceType, m_multisampleType, m_width, m_height);
    } catch (...) {
        throw CCoreException(kErrorResetRasterizer);
    }
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::ResetD3DGraph");
}

int CCore::FreeId() const {
    int id = 0;
    for (const auto& entry : m_contexts) {  // ascending keys
        if (entry.first != id)
            break;
        ++id;
    }
    return id;
}

int CCore::AllocateContext(int kind) {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::AllocateContext");
    const int id = FreeId();
    if (id >= kMaxContexts) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose,
                     "Unable to allocate context, maximum number reached");
        throw CCoreException(kErrorMaxContexts);
    }
    std::unique_ptr<CContext> context = MakeContext(kind, this, id);
    if (!context) {
        TraceMessage(m_log, kTraceError, kTraceVerbose, "Invalid context type");
        throw CCoreException(kErrorContextType);
    }
    TraceAllocated(m_log, kind, id);
    m_contexts.emplace(id, std::move(context));
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::AllocateContext");
    return id;
}

int CCore::CloneContext(int sourceId, int kind) {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::CloneContext");
    const int id = FreeId();
    if (id >= kMaxContexts) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose,
                     "Unable to clone context, maximum number reached");
        throw CCoreException(kErrorMaxContexts);
    }
    const CContext& source = FindContext(sourceId);
    std::unique_ptr<CContext> context = MakeClonedContext(kind, source, id);
    if (!context) {
        TraceMessage(m_log, kTracePlain, kTraceVerbose, "Invalid context type");
        throw CCoreException(kErrorContextType);
    }
    TraceCloned(m_log, kind, id, sourceId);
    m_contexts.emplace(id, std::move(context));
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::CloneContext");
    return id;
}

void CCore::FreeContext(int id) {
    Guard guard(m_lock);
    TraceMessage(m_log, kTraceStarting, kTraceVerbose, "CCore::FreeContext");
    TraceMessage(m_log, kTraceInformation, kTraceVerbose, "Free context id = %d", id);
    FindContextOrNull(id);  // waits while the context draws
    m_contexts.erase(id);
    TraceMessage(m_log, kTraceReturning, kTraceVerbose, "CCore::FreeContext");
}
