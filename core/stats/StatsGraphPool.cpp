#include "stats/StatsGraphPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "Context.h"
#include "ContextCommands.h"
#include "Core.h"
#include "CoreException.h"
#include "GraphCommands.h"
#include "TraceLog.h"

namespace stats {

namespace {
constexpr int kMaxWorkers = 4;
}

int CStatsGraphPool::WorkerCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxWorkers);
}

CStatsGraphPool::CStatsGraphPool(CCore& core, int graphicContext) : m_core(core) {
    const int count = WorkerCount();
    for (int i = 0; i <= count; ++i)
        m_clones.push_back(m_core.CloneContext(graphicContext, kContextGraphic));
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back([this] { Work(); });
}

CStatsGraphPool::~CStatsGraphPool() {
    while (FinishOneQueued()) {
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    for (int clone : m_clones)
        m_core.FreeContext(clone);
}

void CStatsGraphPool::Render(const std::string& stylesheet, uint32_t start, uint32_t end,
                             const std::string& image, const std::string& node) {
    // An idle clone. There is one more clone than workers, so when every
    // clone is busy one of them waits in the queue: this thread draws it
    // rather than wait for a worker that may get no processor.
    int clone = -1;
    for (;;) {
        for (size_t i = 0; i < m_clones.size() && clone < 0; ++i) {
            const int candidate = m_clones[(m_next + i) % m_clones.size()];
            CContext* context = m_core.PeekContext(candidate);
            if (context != nullptr && !context->IsBusy()) {
                clone = candidate;
                m_next = (m_next + i + 1) % m_clones.size();
            }
        }
        if (clone >= 0 || !FinishOneQueued())
            break;
    }
    if (clone < 0) {
        clone = m_clones[m_next];  // setting it up waits for its worker
        m_next = (m_next + 1) % m_clones.size();
    }
    m_core.Control(clone, kCmdPeriod, kCmdPeriodStart, &start);
    m_core.Control(clone, kCmdPeriod, kCmdPeriodEnd, &end);
    m_core.Control(clone, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
    CContext* context = m_core.FindContextOrNull(clone);
    Job job{context, nullptr, image, node};
    job.draw = context->ProcessInSteps(static_cast<int>(kGraphImageBytes | kGraphJpeg));
    context->MarkBusy();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool CStatsGraphPool::FinishOneQueued() {
    Job job{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_jobs.empty())
            return false;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    Finish(job);
    return true;
}

void CStatsGraphPool::Work() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    CCoreLocaleScope locale(m_core.GetLocale());
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Finish(job);
    }
}

void CStatsGraphPool::Finish(Job& job) {
    try {
        if (job.draw)
            job.draw();
        // The worker owns the busy context: its own operation, not the core's.
        job.context->GetResult(kGraphSaveFile, 0, const_cast<char*>(job.image.c_str()));
    } catch (const CCoreException& e) {
        TraceMessage(m_core.GetTraceLog(), kTraceWarning, 1,
                     "Statistics graph %s of %s failed: error %d %s", job.image.c_str(),
                     job.node.c_str(), e.GetCode(), e.GetMessage().c_str());
    } catch (const std::exception& e) {
        TraceMessage(m_core.GetTraceLog(), kTraceWarning, 1, "Statistics graph %s of %s failed: %s",
                     job.image.c_str(), job.node.c_str(), e.what());
    }
    job.context->MarkIdle();
}

}  // namespace stats
