// A station home for the program's tests: a temporary application folder with
// two months of synthetic archives and a config.cfg pointing the archive
// reader at them. The program's files (core, plugins, data) are those of the
// build's bin folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NimbuloApp.h"
#include "SyntheticStation.h"
#include "TempDir.h"

class CRecordedMessages : public CUserMessages {
  public:
    void Show(Severity severity, const std::string& text) override {
        shown.push_back({severity, text});
    }
    struct Message {
        Severity severity;
        std::string text;
    };
    std::vector<Message> shown;
    std::string Errors() const {
        std::string all;
        for (const Message& m : shown)
            if (m.severity == kError)
                all += m.text + "\n";
        return all;
    }
};

class StationHome {
  public:
    // `months` of 5-minute archives from January 2024 into home/station.
    explicit StationHome(int months = 2) {
        nbsynth::StationOptions options;
        nbsynth::GenerateMonths(options, 2024, 1, months, Archives());
    }

    std::string Home() const { return m_dir.Path() + "/"; }
    std::string Archives() const { return m_dir.Path() + "/station"; }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    // A settings file with the archive reader on the station and `extra`
    // lines appended (sections of their own).
    void WriteSettings(const std::string& extra = "") const {
        WriteText("config.cfg",
                  "[VERSION]\r\nVersion=3.0.35\r\n[PLUGIN_1]\r\nPlugin=WlkReader.so\r\n"
                  "Source00=" +
                      Archives() + "/*.*\r\n" + extra);
    }
    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir.File(name), std::ios::binary) << text;
    }

  private:
    TempDir m_dir;
};

inline CommandLine LineForHome(const std::string& home, int level = 3) {
    CommandLine line;
    line.home = home;
    line.traceLevel = level;
    return line;
}

// The start as the program runs it, with the build's bin folder standing for
// the program's folder.
inline CNimbuloApp::StartMode TestStartMode() {
    CNimbuloApp::StartMode mode;
    mode.programFolder = NB_BIN_DIR;
    return mode;
}
