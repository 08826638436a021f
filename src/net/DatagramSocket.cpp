#include "net/DatagramSocket.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quvo::udp {

SocketHandle CreateSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

bool EnableOption(SocketHandle sock, int option) {
    // Linux reads these options as an int: a shorter value is refused.
    const int on = 1;
    return ::setsockopt(sock, SOL_SOCKET, option, &on, sizeof on) == 0;
}

bool TieToInterface(SocketHandle sock, const std::string& name) {
    // The kernel cuts a longer name to IFNAMSIZ - 1 characters, which could name another
    // interface: such a name is refused here instead.
    if (name.empty() || name.size() >= IFNAMSIZ || name.find('\0') != std::string::npos)
        return false;
    return ::setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(),
                        static_cast<socklen_t>(name.size())) == 0;
}

bool BindPort(SocketHandle sock, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool SendTo(SocketHandle sock, const void* data, std::size_t size, const sockaddr_in& to) {
    ssize_t sent = -1;
    do {
        sent = ::sendto(sock, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 && static_cast<std::size_t>(sent) == size;
}

long ReceiveOne(SocketHandle sock, void* buffer, std::size_t size, int timeoutMs,
                sockaddr_in& from) {
    if (sock == kNoSocket)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // poll, not select: select cannot watch a descriptor numbered FD_SETSIZE or above.
        pollfd entry{sock, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready == 0)
            return -1;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Without waiting: a datagram that poll saw may still be dropped on reading (a bad
        // checksum), and the read must not then block past the deadline.
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(sock, buffer, size, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
    }
}

void CloseSocket(SocketHandle& sock) {
    if (sock == kNoSocket)
        return;
    ::close(sock); // closed even when close reports an error: never retried on Linux
    sock = kNoSocket;
}

std::string FirstNetworkInterface() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    // getifaddrs has an entry per interface (with or without an address) and per address.
    std::string first;
    unsigned firstIndex = UINT_MAX;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        if (index != 0 && index < firstIndex) {
            firstIndex = index;
            first = entry->ifa_name;
        }
    }
    ::freeifaddrs(list);
    return first;
}

} // namespace quvo::udp
