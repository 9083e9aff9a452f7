// The program without windows, for a small always-on computer beside the
// station: after the start it updates the statistics every
// `StatsUpdateInterval` minutes, as the main window's timer does, runs the
// services set to start with the program, and on SIGTERM or SIGINT runs the
// close sequence and returns.
#pragma once

#include <csignal>

#include "NimbuloApp.h"

class CHeadlessService {
  public:
    explicit CHeadlessService(CNimbuloApp& app) : m_app(app) {}

    // Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so that they
    // wait for Run (call it before any thread starts: threads inherit it).
    static void BlockStopSignals();

    // Runs until a stop signal arrives; returns the exit status (0).
    int Run();
    // One statistics update round (also used by tests).
    bool UpdateStatistics();
    // The close sequence: services stopped, settings written.
    void Close();

  private:
    CNimbuloApp& m_app;
};
