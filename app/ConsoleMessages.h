// Messages for the user of the program without windows: standard error,
// and the main log when it is open.
#pragma once

#include <cstdio>

#include "NimbuloApp.h"

class CConsoleMessages : public CUserMessages {
  public:
    void Show(Severity severity, const std::string& text) override {
        const char* label = severity == kError     ? "error: "
                            : severity == kWarning ? "warning: "
                                                   : "";
        std::fprintf(stderr, "nimbulo: %s%s\n", label, text.c_str());
    }
};
