// An application folder in a temporary folder, with its stylesheets and
// templates folders, for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "NBOptions.h"
#include "TempDir.h"

struct SettingsHome {
    TempDir dir;
    CNBOptions::Folders folders{dir.Path() + "/", dir.Path() + "/Stylesheets/",
                                dir.Path() + "/Templates/"};
    std::string config = dir.File("config.cfg");

    void Write(const std::string& text) const { std::ofstream(config, std::ios::binary) << text; }
    std::string Text() const { return ReadWholeFile(config); }
};

// `text` with every "\n" turned into "\r\n", as the program writes files.
inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The lines of a file, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

inline uint32_t Le32At(const uint8_t* bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

inline uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
