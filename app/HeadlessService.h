// The program without windows, for a small always-on computer beside the
// station: after the start it updates the statistics every
// `StatsUpdateInterval` minutes, as the main window's timer does, runs the
// services set to start with the program, and on SIGTERM or SIGINT runs the
// close sequence and returns.
#pragma once

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "NimbuloApp.h"
#include "publish/PublishService.h"

class CHeadlessService : public CServiceListener {
  public:
    explicit CHeadlessService(CNimbuloApp& app);
    ~CHeadlessService() override;

    // Blocks SIGTERM, SIGINT, SIGHUP and SIGUSR1 (the services' wake-up) in
    // the calling thread, so that they wait for Run (call it before any
    // thread starts: threads inherit it).
    static void BlockStopSignals();

    // Runs until a stop signal arrives; returns the exit status (0).
    int Run();
    // One statistics update round (also used by tests).
    bool UpdateStatistics();
    // The close sequence: services stopped, settings written.
    void Close();

    // From the services' threads: queued for the loop, which is woken.
    void OnServiceEvent(const ServiceEvent& event) override;

  private:
    using Clock = std::chrono::steady_clock;
    void StartServices();
    void HandleEvents();
    CPublishService* ServiceOf(int message);

    CNimbuloApp& m_app;
    pthread_t m_loopThread;
    std::vector<std::unique_ptr<CPublishService>> m_services;
    std::mutex m_eventsLock;  // guards m_events
    std::deque<ServiceEvent> m_events;
};
