#include "SettingsFileCheck.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

SettingsFileState InspectSettingsFile(const std::string& path) {
    SettingsFileState state;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        state.refused = true;
        state.problem =
            "The settings file " + path + " is a folder. Move it away, then start Nimbulo again.";
        return state;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        if (error == ENOENT || !fs::exists(path, ec)) {
            state.missing = true;
            return state;
        }
        state.refused = true;
        state.problem = "The settings file " + path + " cannot be read (" + std::strerror(error) +
                        "). Give Nimbulo's user read and write access to it, for example with "
                        "chmod 600 and chown.";
        return state;
    }
    std::string line;
    int number = 0, sections = 0;
    bool blank = true;
    while (std::getline(in, line)) {
        ++number;
        if (line.find('\0') != std::string::npos) {
            state.refused = true;
            state.problem = "The settings file " + path + " holds binary data (line " +
                            std::to_string(number) +
                            ") and is not a settings file. Nothing was changed: restore it from "
                            "a copy, or move it away to start with default settings.";
            return state;
        }
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        blank = false;
        const char c = line[first];
        if (c == '[') {
            ++sections;
        } else if (c != ';' && c != '#' && line.find('=') == std::string::npos) {
            if (state.garbageLines++ == 0)
                state.firstGarbageLine = number;
        }
    }
    if (blank) {
        state.empty = true;
        return state;
    }
    if (sections == 0) {
        state.refused = true;
        state.problem = "The settings file " + path +
                        " holds no [SECTION] line and is not a settings file. Nothing was "
                        "changed: restore it from a copy, or move it away to start with default "
                        "settings.";
        return state;
    }
    state.readOnly = access(path.c_str(), W_OK) != 0;
    return state;
}
