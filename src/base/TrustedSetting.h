// Settings from the environment that name programs to run or files to load. A normal user
// runs the installed wizard with file capabilities, which puts it in the kernel's
// secure-execution mode; there any local user could point such a setting at code of their own
// and have it run with the wizard's network capabilities. So in that mode a path setting
// counts only when what it names, and every folder above it, belongs to root and nobody else
// may write it; and Qt's own plugin-path settings are dropped before Qt starts.
#pragma once

#include <string>

namespace quvo {

// True when the process runs in secure-execution mode (file capabilities, set-user-ID).
bool SecureExecution();

// True when the real path of `path`, and each folder above it, is owned by root and not
// writable by group or others.
bool OwnedAndWritableOnlyByRoot(const std::string& path);

// The absolute path the variable `name` holds, or empty when it is unset or relative.
std::string AbsolutePathSetting(const char* name);

// The same, and, when `secure`, also empty when it is not owned and writable only by root.
std::string TrustedPathSetting(const char* name, bool secure);
inline std::string TrustedPathSetting(const char* name) {
    return TrustedPathSetting(name, SecureExecution());
}

// In secure-execution mode, removes the environment settings that make Qt load plugins from
// folders of the caller's choice. Call before the application object is built.
void DropCodeLoadingSettingsWhenSecure();

} // namespace quvo
