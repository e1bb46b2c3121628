#pragma once

#include <csignal>
#include <optional>

#include <sys/resource.h>

namespace testsupport {

// Makes this process's writes past `bytes` fail, as a full disk makes them
// fail (EFBIG rather than the signal); the limit to restore, none when it
// could not be set.
inline std::optional<struct rlimit> limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved = {};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
        return std::nullopt;
    }
    struct rlimit limited = saved;
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        return std::nullopt;
    }
    return saved;
}

inline void restoreFileSizeLimit(const struct rlimit& saved)
{
    setrlimit(RLIMIT_FSIZE, &saved);
}

} // namespace testsupport
