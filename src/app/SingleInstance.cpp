#include "app/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quvo {
namespace {

// Names tried before giving up: enough that a few names taken by other users do not stop us.
constexpr int kNameCount = 8;

struct AbstractAddress {
    sockaddr_un addr{};
    socklen_t length = 0;
};

AbstractAddress AddressOf(const std::string& name) {
    AbstractAddress a;
    a.addr.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace. The name is not NUL-terminated.
    const std::size_t n = std::min(name.size(), sizeof(a.addr.sun_path) - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

enum class Holder { Nobody, Us, SomeoneElse };

// Who listens on the name: connects without blocking and reads the listener's credentials.
// Our own copies always listen, so a name that is bound but refuses connections, or whose
// queue is full, belongs to someone else.
Holder WhoHolds(const AbstractAddress& a) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Holder::SomeoneElse;
    Holder holder = Holder::SomeoneElse;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid())
            holder = Holder::Us;
    } else if (errno == ECONNREFUSED) {
        holder = Holder::Nobody; // or bound without listening: not one of ours either way
    }
    close(fd);
    return holder;
}

} // namespace

std::vector<std::string> SingleInstanceLock::NamesFor(const std::string& name, uid_t uid) {
    std::vector<std::string> names;
    const std::string first = name + "." + std::to_string(uid);
    names.push_back(first);
    for (int i = 1; i < kNameCount; ++i)
        names.push_back(first + "." + std::to_string(i));
    return names;
}

SingleInstanceLock::SingleInstanceLock(const std::string& name) {
    const std::vector<std::string> names = NamesFor(name, geteuid());
    // A copy of ours may hold a later name (the earlier ones were taken by others when it
    // started, and may be free now): look at every name before taking one.
    for (const std::string& n : names) {
        if (WhoHolds(AddressOf(n)) == Holder::Us) {
            state_ = State::HeldByUs;
            return;
        }
    }
    // CLOEXEC: a program we start (a DHCP client that stays in the background) must not
    // inherit the lock and keep the next run from starting.
    std::string why = "every lock name is taken by other users";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        why = std::strerror(errno);
    for (std::size_t i = 0; fd_ >= 0 && i < names.size(); ++i) {
        const AbstractAddress a = AddressOf(names[i]);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0) {
            if (listen(fd_, SOMAXCONN) == 0) {
                state_ = State::Acquired;
                return;
            }
            why = std::strerror(errno);
            break;
        }
        if (errno != EADDRINUSE) {
            why = std::strerror(errno);
            break;
        }
        if (WhoHolds(a) == Holder::Us) { // a copy that started at the same moment
            state_ = State::HeldByUs;
            return;
        }
    }
    // Refusing to start would let any local user keep the wizard from ever running; so run,
    // but say that the rule could not be checked.
    std::fprintf(stderr,
                 "quvo-setup: cannot take the single-instance lock (%s); another copy may be "
                 "running\n",
                 why.c_str());
    state_ = State::Unavailable;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        close(fd_); // frees the name
}

} // namespace quvo
