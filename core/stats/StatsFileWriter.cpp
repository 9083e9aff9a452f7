#include "stats/StatsFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace stats {

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

bool WriteStatsFile(const std::string& folder, const std::string& relativePath,
                    const std::string& text) {
    std::string path = folder + relativePath;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        // An existing folder is fine; a failure shows when the file is opened.
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const std::string bytes = WithCrLf(text);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace stats
