#include "CoreBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

bool CCoreBinding::Bind(const std::string& path, CTraceLog* log) {
    Release();
    m_failure = Failure::kNone;
    m_loadError.clear();
    m_loadErrno = 0;
    // dlopen does not set errno reliably; tell a missing file apart first.
    if (access(path.c_str(), R_OK) != 0)
        m_loadErrno = errno;
    // The libraries under the core (fontconfig, Cairo's pixel library, the
    // type system under Pango) keep caches for the life of the process; the
    // core stays mapped after it is released, so that those caches stay
    // valid and a leak report can name where they came from.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_library == nullptr) {
        const char* reason = dlerror();
        m_loadError = reason != nullptr ? reason : "unknown error";
        if (m_loadErrno == 0)
            m_loadErrno = ENOEXEC;
        m_failure = Failure::kLoad;
        return false;
    }
    auto init = reinterpret_cast<InitCoreFunc>(dlsym(m_library, "_InitCore"));
    m_kill = reinterpret_cast<KillCoreFunc>(dlsym(m_library, "_KillCore"));
    if (init == nullptr) {
        m_failure = Failure::kEntryPoints;
        Release();
        return false;
    }
    m_core = init(log);
    if (m_core == nullptr) {
        m_failure = Failure::kNoCore;
        Release();
        return false;
    }
    return true;
}

void CCoreBinding::Release() {
    if (m_core != nullptr && m_kill != nullptr)
        m_kill(m_core);
    m_core = nullptr;
    m_kill = nullptr;
    if (m_library != nullptr)
        dlclose(m_library);
    m_library = nullptr;
}
