#include "FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void ThrowSystemError(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ThrowSystemError("cannot write " + path, n < 0 ? errno : EIO);
        }
        done += static_cast<size_t>(n);
    }
}

// Flushes a folder's entries; a failure only weakens the guarantee after a
// power cut, so it is not an error.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& partFolder,
                 const std::vector<uint8_t>& bytes, bool durable) {
    std::error_code error;
    std::filesystem::create_directories(partFolder, error);
    if (error) {
        throw std::runtime_error("cannot create folder " + partFolder + ": " + error.message());
    }
    const std::string part =
        (std::filesystem::path(partFolder) / std::filesystem::path(path).filename()).string() +
        "." + std::to_string(::getpid());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        ThrowSystemError("cannot write " + part, errno);
    }
    try {
        WriteAll(fd, bytes, part);
        if (durable && ::fsync(fd) != 0) {
            ThrowSystemError("cannot write " + part, errno);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int closeError = errno;
        ::unlink(part.c_str());
        ThrowSystemError("cannot write " + part, closeError);
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(part.c_str());
        ThrowSystemError("cannot replace " + path, renameError);
    }
    if (durable) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        SyncFolder(folder.empty() ? "." : folder);
    }
}
