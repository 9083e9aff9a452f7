// The statistics graphs of an update, drawn by a few workers. Each worker has
// a graphic context of its own, cloned from the statistics context's linked
// graphic context when the update starts. A graph's data are gathered on the
// updating thread, under the core's lock; its drawing, encoding and file are
// done by the worker while the update goes on with the next graph or node.
// At most one worker per core (and never more than four), at the lowest
// priority: the graphs must not slow down what the user is doing. When the
// updating thread would wait for a worker (the next clone still busy, or the
// update's end), it draws the graphs still queued itself, at its own
// priority: on a busy computer the workers may get no processor at all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCore;
class CContext;

namespace stats {

class CStatsGraphPool {
  public:
    // Clones `graphicContext` once per worker, and once more. Core lock held.
    CStatsGraphPool(CCore& core, int graphicContext);
    // Waits for every graph handed over, then frees the clones. Core lock
    // held.
    ~CStatsGraphPool();
    CStatsGraphPool(const CStatsGraphPool&) = delete;
    CStatsGraphPool& operator=(const CStatsGraphPool&) = delete;

    // The graph of `stylesheet` for [start, end], saved as JPEG data to
    // `image`. What fails while gathering the data (a stylesheet that cannot
    // be read) is thrown here; what fails later is written to the trace log
    // under `node`, the period's name. Core lock held.
    void Render(const std::string& stylesheet, uint32_t start, uint32_t end,
                const std::string& image, const std::string& node);

    static int WorkerCount();

  private:
    struct Job {
        CContext* context;
        std::function<void()> draw;  // empty when everything was done already
        std::string image;
        std::string node;
    };
    void Work();
    void Finish(Job& job);
    // Takes the oldest queued graph and finishes it on this thread; false
    // when none is queued.
    bool FinishOneQueued();

    CCore& m_core;
    std::vector<int> m_clones;
    size_t m_next = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;   // guarded by m_lock
    bool m_stopping = false;  // guarded by m_lock
    std::vector<std::thread> m_workers;
};

}  // namespace stats
