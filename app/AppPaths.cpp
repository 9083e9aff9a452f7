#include "AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "UiStrings.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace

std::string AppPaths::Find(const std::string& name) const {
    const std::string own = home + name;
    return Exists(own) ? own : shipped + name;
}

std::string AppPaths::FindFolder(const std::string& name) const {
    const std::string own = WithSlash(home + name);
    std::error_code ec;
    return fs::is_directory(own, ec) ? own : WithSlash(shipped + name);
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
    std::string home = option;
    if (home.empty()) {
        const char* variable = std::getenv("NIMBULO_HOME");
        home = (variable != nullptr && *variable != '\0') ? variable : program;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(home, ec);
    paths.home = WithSlash(ec ? home : absolute.lexically_normal().string());
    paths.shipped = program;
    if (!Exists(program + kStringsFileName)) {
        const fs::path installed = fs::path(program) / ".." / "share" / "nimbulo";
        if (Exists((installed / kStringsFileName).string()))
            paths.shipped = WithSlash(installed.lexically_normal().string());
    }
    return paths;
}
