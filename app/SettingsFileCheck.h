// A look at config.cfg before the program reads or writes it. The file is
// read leniently, as it always was: lines that are not settings are skipped.
// But a file that holds no settings at all, or binary bytes, or cannot be
// read, is not the program's to overwrite with defaults.
#pragma once

#include <string>

struct SettingsFileState {
    bool missing = false;   // no file: every setting takes its default
    bool empty = false;     // a file with nothing but blank lines
    bool refused = false;   // not to be read or rewritten: `problem` says why
    bool readOnly = false;  // readable, but the program cannot write it
    int garbageLines = 0;   // lines that are neither settings nor comments
    int firstGarbageLine = 0;
    std::string problem;  // what is wrong and what to do, when refused
};

SettingsFileState InspectSettingsFile(const std::string& path);
