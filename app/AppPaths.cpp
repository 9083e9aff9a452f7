#include "AppPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "UiStrings.h"

#ifndef NB_LIBRARIES_FROM_BIN
#define NB_LIBRARIES_FROM_BIN "../lib/nimbulo"
#endif
#ifndef NB_DATA_FROM_BIN
#define NB_DATA_FROM_BIN "../share/nimbulo"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kCoreLibrary = "libnbcore.so";
constexpr const char* kSettingsFile = "config.cfg";

std::string WithSlash(std::string folder) {
    if (folder.empty())
        return "./";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string Absolute(const std::string& folder) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    return WithSlash(ec ? folder : absolute.lexically_normal().string());
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The program's folder when it holds `marker`, else the installed folder
// `relative` to it when that holds it, else the program's folder (where the
// missing file is then reported).
std::string FolderHolding(const std::string& program, const char* relative, const char* marker) {
    if (Exists(program + marker))
        return program;
    const std::string installed = Absolute(program + relative);
    return Exists(installed + marker) ? installed : program;
}

// 64-bit FNV-1a of a file's bytes; false when it cannot be read.
bool Digest(const fs::path& file, uint64_t* digest) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    uint64_t hash = 14695981039346656037ull;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    }
    if (in.bad())
        return false;
    *digest = hash;
    return true;
}

std::string Hex(uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The seed record: one line per copied file, "<digest> <relative path>".
std::map<std::string, uint64_t> ReadSeedRecord(const std::string& path) {
    std::map<std::string, uint64_t> record;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || space == 0 || space + 1 >= line.size())
            continue;
        char* end = nullptr;
        const uint64_t digest = std::strtoull(line.c_str(), &end, 16);
        if (end != line.c_str() + space)
            continue;
        record[line.substr(space + 1)] = digest;
    }
    return record;
}

// Writes `text` to `target` through a file beside it renamed over it.
bool ReplaceWith(const fs::path& target, const std::string& text, std::string* error) {
    const fs::path temporary = target.string() + ".new-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            *error = "cannot write " + temporary.string();
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        *error =
            "cannot rename " + temporary.string() + " to " + target.string() + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

bool CopyInto(const fs::path& source, const fs::path& target, std::string* error) {
    std::ifstream in(source, std::ios::binary);
    std::ostringstream bytes;
    if (!in.is_open() ||
        (in.peek() != std::ifstream::traits_type::eof() && !(bytes << in.rdbuf()))) {
        *error = "cannot read " + source.string();
        return false;
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        *error = "cannot make " + target.parent_path().string() + ": " + ec.message();
        return false;
    }
    return ReplaceWith(target, bytes.str(), error);
}

}  // namespace

std::string AppPaths::Find(const std::string& name) const {
    const std::string own = home + name;
    return Exists(own) ? own : data + name;
}

std::string AppPaths::FindLibrary(const std::string& name) const {
    const std::string own = home + name;
    return Exists(own) ? own : shipped + name;
}

std::string AppPaths::FindFolder(const std::string& name) const {
    const std::string own = WithSlash(home + name);
    std::error_code ec;
    return fs::is_directory(own, ec) ? own : WithSlash(data + name);
}

std::string ChooseHome(const HomeSources& sources, AppPaths::HomeChoice* choice) {
    using Choice = AppPaths::HomeChoice;
    std::string home;
    if (!sources.option.empty()) {
        *choice = Choice::kOption;
        home = sources.option;
    } else if (!sources.nimbuloHome.empty()) {
        *choice = Choice::kEnvironment;
        home = sources.nimbuloHome;
    } else if (!sources.programFolder.empty() &&
               Exists(WithSlash(sources.programFolder) + kSettingsFile)) {
        *choice = Choice::kPortable;
        home = sources.programFolder;
    } else {
        *choice = Choice::kUserData;
        // A relative XDG_DATA_HOME is invalid and ignored, as the base
        // directory rules say.
        const std::string base = !sources.xdgDataHome.empty() && sources.xdgDataHome[0] == '/'
                                     ? sources.xdgDataHome
                                     : WithSlash(sources.userHome) + ".local/share";
        home = WithSlash(base) + "nimbulo";
    }
    return Absolute(home);
}

const char* DescribeHomeChoice(AppPaths::HomeChoice choice) {
    switch (choice) {
        case AppPaths::HomeChoice::kOption: return "--home";
        case AppPaths::HomeChoice::kEnvironment: return "NIMBULO_HOME";
        case AppPaths::HomeChoice::kPortable: return "config.cfg beside the program";
        case AppPaths::HomeChoice::kUserData: return "the user's data folder";
    }
    return "";
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

AppPaths ResolveAppPaths(const std::string& option, const std::string& programFolder) {
    AppPaths paths;
    const std::string program = programFolder.empty() ? ProgramFolder() : WithSlash(programFolder);
    HomeSources sources;
    sources.option = option;
    sources.nimbuloHome = Environment("NIMBULO_HOME");
    sources.programFolder = program;
    sources.xdgDataHome = Environment("XDG_DATA_HOME");
    sources.userHome = Environment("HOME");
    if (sources.userHome.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
            sources.userHome = entry->pw_dir;
    }
    paths.home = ChooseHome(sources, &paths.homeChoice);
    paths.shipped = FolderHolding(program, NB_LIBRARIES_FROM_BIN, kCoreLibrary);
    paths.data = FolderHolding(program, NB_DATA_FROM_BIN, kStringsFileName);
    return paths;
}

SeedReport SeedHome(const AppPaths& paths) {
    SeedReport report;
    const std::string recordPath = paths.InHome(kSeedRecord);
    std::map<std::string, uint64_t> record = ReadSeedRecord(recordPath);
    bool changed = false;
    for (const char* folderName : kSeededFolders) {
        const fs::path shipped = paths.data + folderName;
        const fs::path own = paths.home + folderName;
        std::error_code ec;
        if (!fs::is_directory(shipped, ec))
            continue;
        // A home that is the program's own folder (a portable copy) has the
        // shipped files already.
        if (fs::equivalent(shipped, own, ec))
            continue;
        const bool wholeFolder = !fs::exists(own, ec);
        fs::recursive_directory_iterator it(shipped, ec);
        if (ec) {
            report.errors.push_back("cannot read " + shipped.string() + ": " + ec.message());
            continue;
        }
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            const std::string relative =
                (fs::path(folderName) / it->path().lexically_relative(shipped)).generic_string();
            const fs::path target = paths.home + relative;
            uint64_t shippedDigest = 0;
            if (!Digest(it->path(), &shippedDigest)) {
                report.errors.push_back("cannot read " + it->path().string());
                continue;
            }
            const auto seen = record.find(relative);
            bool update = false;
            if (!fs::exists(target, ec)) {
                // Deleted by the user after an earlier copy: left deleted.
                if (!wholeFolder && seen != record.end())
                    continue;
            } else {
                uint64_t ownDigest = 0;
                const bool unchanged =
                    seen != record.end() && Digest(target, &ownDigest) && ownDigest == seen->second;
                if (!unchanged || ownDigest == shippedDigest)
                    continue;
                update = true;
            }
            std::string error;
            if (!CopyInto(it->path(), target, &error)) {
                report.errors.push_back(error);
                continue;
            }
            (update ? report.updated : report.copied).push_back(relative);
            record[relative] = shippedDigest;
            changed = true;
        }
        if (ec)
            report.errors.push_back("cannot read " + shipped.string() + ": " + ec.message());
    }
    if (changed) {
        std::string text;
        for (const auto& [relative, digest] : record)
            text += Hex(digest) + " " + relative + "\n";
        std::string error;
        if (!ReplaceWith(recordPath, text, &error))
            report.errors.push_back(error);
    }
    return report;
}
