// The single-instance rule: a lock named after a fixed text, held for the whole run.
#pragma once

#include <string>

namespace quvo {

inline constexpr const char* kSingleInstanceName = "Parvex Quvo Configuration App";

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another running copy holds the lock.
    bool acquired() const { return acquired_; }

    // The lock file: in $XDG_RUNTIME_DIR, else in /tmp with the user id in its name.
    static std::string PathFor(const std::string& name);

private:
    int fd_ = -1;
    bool acquired_ = false;
};

} // namespace quvo
