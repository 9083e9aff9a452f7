#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CInstanceLock::Acquire(const std::string& folder, std::string* error) {
    Release();
    const std::string path = folder + "Nimbulo.lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        if (error != nullptr)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (error != nullptr)
            error->clear();
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void CInstanceLock::Release() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}
