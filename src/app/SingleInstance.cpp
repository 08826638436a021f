#include "app/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quvo {

std::string SingleInstanceLock::PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/" + name + ".lock";
    return "/tmp/" + name + "." + std::to_string(getuid()) + ".lock";
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    // O_NOFOLLOW: in a shared folder the lock must not follow a link planted by someone else.
    fd_ = open(PathFor(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Without a lock file the rule cannot be checked; running is better than refusing.
        acquired_ = true;
        return;
    }
    int rc;
    do {
        rc = flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    acquired_ = rc == 0;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

} // namespace quvo
