// Runs a piece of a test without the right to write into folders the test
// does not own. Root writes anywhere, so as root the piece runs in a child
// process that becomes "nobody" first.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

enum class Outcome { kTrue, kFalse, kNotRun };

inline Outcome RunUnprivileged(const std::function<bool()>& attempt) {
    if (geteuid() != 0)
        return attempt() ? Outcome::kTrue : Outcome::kFalse;
    const pid_t child = fork();
    if (child < 0)
        return Outcome::kNotRun;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(attempt() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::kNotRun;
    switch (WEXITSTATUS(status)) {
        case 0: return Outcome::kTrue;
        case 1: return Outcome::kFalse;
        default: return Outcome::kNotRun;
    }
}
