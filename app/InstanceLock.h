// One running program per application folder: an exclusive flock on the
// file "Nimbulo.lock" in the home. The kernel releases it when the process
// ends, however it ends, so a crash never leaves a stale lock behind.
#pragma once

#include <string>

class CInstanceLock {
  public:
    CInstanceLock() = default;
    ~CInstanceLock() { Release(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // False when another process holds the lock (or the file cannot be
    // opened: `error` then says why).
    bool Acquire(const std::string& folder, std::string* error);
    void Release();

  private:
    int m_fd = -1;
};
