// The core library bound by file name, as the program binds it: dlopen,
// then the two entry points "_InitCore" and "_KillCore".
#pragma once

#include <string>

#include "CoreInterface.h"

class CTraceLog;

class CCoreBinding {
  public:
    // What went wrong when Bind fails.
    enum class Failure { kNone, kLoad, kEntryPoints, kNoCore };

    CCoreBinding() = default;
    ~CCoreBinding() { Release(); }
    CCoreBinding(const CCoreBinding&) = delete;
    CCoreBinding& operator=(const CCoreBinding&) = delete;

    // Loads `path` and creates the core with `log`. On failure the library
    // is released again and GetFailure/GetLoadError say why.
    bool Bind(const std::string& path, CTraceLog* log);
    // Destroys the core (through "_KillCore") and unloads the library.
    void Release();

    CCoreInterface* Get() const { return m_core; }
    Failure GetFailure() const { return m_failure; }
    // The loader's own explanation of a kLoad failure.
    const std::string& GetLoadError() const { return m_loadError; }
    // errno-like number of a kLoad failure (2: no such file), for the message.
    int GetLoadErrorNumber() const { return m_loadErrno; }

  private:
    void* m_library = nullptr;
    CCoreInterface* m_core = nullptr;
    KillCoreFunc m_kill = nullptr;
    Failure m_failure = Failure::kNone;
    std::string m_loadError;
    int m_loadErrno = 0;
};
