// The program's command line: the trace levels of the original program ("-v"
// and "-r" with a number each) and the Linux program's own options.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    int traceLevel = 3;   // "-v N": level of the main trace log
    int timingLevel = 3;  // "-r N": level of the timing log
    std::string home;     // "--home DIR": the application folder
    bool headless = false;
    bool help = false;
    bool version = false;
    bool check = false;               // "--check": say what is wrong, start nothing
    std::string setPasswordSection;   // "--set-password SECTION"
    std::string renderPath;           // "--render FILE": draw the default graph once
    std::vector<std::string> errors;  // options that need a value and have none
};

// Scans the arguments after the program name, left to right. Unknown tokens
// are ignored, as the original program did; a trailing "-v" or "-r" leaves
// its level unchanged; a number that does not read gives 0.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of "--help".
std::string UsageText();
