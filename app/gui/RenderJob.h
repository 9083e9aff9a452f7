// The render job: the one worker thread through which the desktop program
// calls the core for long work (drawing a graph, updating the statistics),
// so that the user-interface thread never waits for the core. A request is
// a piece of work run on the worker and a completion run afterwards on the
// user-interface thread. One request runs at a time; a request that comes
// while another runs waits behind it, and replaces an older waiting request
// of the same key (a tab asks for its newest picture only).
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CCoreInterface;

class CRenderJob : public QObject {
    Q_OBJECT

  public:
    // What the work threw, if anything.
    struct Outcome {
        bool ok = true;
        int code = 0;
        std::string message;
    };
    struct Request {
        std::function<void(CCoreInterface* core)> work;  // worker thread; may throw
        std::function<void(const Outcome&)> done;        // user-interface thread
        int key = 0;                                     // 0: never replaced while waiting
        int command = 0;                                 // chooses the waiting dialog's title
        int delayMs = 500;                               // before the waiting dialog shows
    };

    CRenderJob(CCoreInterface* core, QObject* parent = nullptr);
    ~CRenderJob() override;

    // Runs the request after those before it (see above).
    void Submit(Request request);
    // Runs the request only when nothing runs or waits; false otherwise
    // (a statistics tick during a rendering is skipped, not queued).
    bool TrySubmit(Request request);
    // Drops the waiting requests of `key` (a tab that closes).
    void DropWaiting(int key);
    bool IsBusy() const { return m_busy.load(); }
    // Written by the core's progress callback during statistics commands.
    float GetProgress() const { return m_progress.load(); }
    void SetProgress(float percent) { m_progress.store(percent); }
    // Ends the worker once the running request is done: the waiting
    // requests run first with `runWaiting` (the close sequence frees the
    // tabs' contexts that way), else they are dropped. Completions not yet
    // delivered are not run. Nothing is accepted afterwards.
    void Shutdown(bool runWaiting = false);

  signals:
    // A request starts (busy) or the queue has run empty (idle).
    void BusyChanged(bool busy, int command, int delayMs);
    // The core reported a lost rasterizer device (code 17) during a request.
    void DeviceLost();

  private:
    void Run();

    CCoreInterface* m_core;
    std::mutex m_lock;  // guards m_waiting and m_stopping
    std::condition_variable m_wake;
    std::deque<Request> m_waiting;
    bool m_stopping = false;
    bool m_runWaitingOnStop = false;
    std::atomic<bool> m_busy{false};
    std::atomic<float> m_progress{0.0f};
    std::thread m_worker;
};
