#include "RenderJob.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "CoreException.h"
#include "CoreInterface.h"

namespace {

// The core's code for a lost rasterizer device: the picture is still taken
// as drawn, and the main window resets the renderer.
constexpr int kDeviceLost = 17;
// Below the user-interface thread, so that on a busy machine the window gets
// the processor first; the window never waits for the worker anyway.
constexpr int kWorkerNice = 10;

}  // namespace

CRenderJob::CRenderJob(CCoreInterface* core, QObject* parent)
    : QObject(parent), m_core(core), m_worker([this] { Run(); }) {}

CRenderJob::~CRenderJob() {
    Shutdown();
}

void CRenderJob::Submit(Request request) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopping)
        return;
    if (request.key != 0) {
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->key == request.key)
                it = m_waiting.erase(it);
            else
                ++it;
        }
    }
    m_waiting.push_back(std::move(request));
    m_wake.notify_one();
}

bool CRenderJob::TrySubmit(Request request) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopping || m_busy.load() || !m_waiting.empty())
        return false;
    // Busy from here on, so that a second TrySubmit before the worker wakes
    // is refused too.
    m_busy.store(true);
    m_waiting.push_back(std::move(request));
    m_wake.notify_one();
    return true;
}

void CRenderJob::DropWaiting(int key) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->key == key)
            it = m_waiting.erase(it);
        else
            ++it;
    }
}

void CRenderJob::Shutdown(bool runWaiting) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        m_runWaitingOnStop = runWaiting;
        if (!runWaiting)
            m_waiting.clear();
        m_wake.notify_one();
    }
    if (m_worker.joinable())
        m_worker.join();
}

void CRenderJob::Run() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_waiting.empty() && m_busy.exchange(false))
                QMetaObject::invokeMethod(
                    this, [this] { emit BusyChanged(false, 0, 0); }, Qt::QueuedConnection);
            m_wake.wait(guard, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping && (m_waiting.empty() || !m_runWaitingOnStop))
                return;
            request = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_busy.store(true);
        }
        const int command = request.command;
        const int delay = request.delayMs;
        QMetaObject::invokeMethod(
            this, [this, command, delay] { emit BusyChanged(true, command, delay); },
            Qt::QueuedConnection);
        m_progress.store(0.0f);
        Outcome outcome;
        try {
            if (request.work)
                request.work(m_core);
        } catch (const CCoreException& e) {
            if (e.GetCode() == kDeviceLost) {
                QMetaObject::invokeMethod(
                    this, [this] { emit DeviceLost(); }, Qt::QueuedConnection);
            } else {
                outcome.ok = false;
                outcome.code = e.GetCode();
                outcome.message = e.GetMessage();
            }
        } catch (const std::exception& e) {
            outcome.ok = false;
            outcome.message = e.what();
        }
        if (request.done) {
            QMetaObject::invokeMethod(
                this, [done = std::move(request.done), outcome] { done(outcome); },
                Qt::QueuedConnection);
        }
    }
}
