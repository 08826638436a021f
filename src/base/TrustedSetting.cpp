/*
 * Secure mode comes from the kernel's AT_SECURE flag. A path setting must first be absolute, and
 * only when secure must its resolved path pass the root-ownership walk.
 */
#include "base/TrustedSetting.h"

#include <climits>
#include <cstdlib>
#include <sys/auxv.h>
#include <sys/stat.h>

namespace quvo {

bool SecureExecution() {
    return ::getauxval(AT_SECURE) != 0;
}

bool OwnedAndWritableOnlyByRoot(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath resolves links first, so the walk checks the real folders rather than a link the
    // caller placed.
    if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr)
        return false;
    std::string p = resolved;
    for (;;) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)))
            return false;
        if (p == "/")
            return true;
        const std::size_t slash = p.find_last_of('/');
        // "/opt/quvo/lang" is followed by "/opt/quvo", then "/opt", then "/", where the slash at
        // index 0 ends the walk.
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

std::string AbsolutePathSetting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

std::string TrustedPathSetting(const char* name, bool secure) {
    std::string value = AbsolutePathSetting(name);
    if (secure && !value.empty() && !OwnedAndWritableOnlyByRoot(value))
        return {};
    return value;
}

void DropCodeLoadingSettingsWhenSecure() {
    if (!SecureExecution())
        return;
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        ::unsetenv(name);
}

} // namespace quvo
