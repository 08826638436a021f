#include "net/ICMP.h"

#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "net/IcmpPacket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <memory>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quvo {

namespace {

using Clock = std::chrono::steady_clock;

// Room for the largest IPv4 header in front of our echoed request, and at least the 576
// bytes an ICMP error may hold. A longer stray packet is cut, fails its checksum and is
// ignored.
constexpr std::size_t kMaxIpHeader = 60;
constexpr std::size_t kMinReceive = 576;

bool SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

std::uint16_t RandomIdentifier() {
    std::uint16_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        value = static_cast<std::uint16_t>(getpid() ^ now.tv_nsec);
    }
    return value;
}

// A raw socket hears every ICMP message that reaches this host: let only the kinds that can
// end our wait through.
bool FilterRawSocket(int fd) {
    icmp_filter filter{};
    filter.data = ~((1U << icmp::kEchoReply) | (1U << icmp::kDestinationUnreachable) |
                    (1U << icmp::kTimeExceeded) | (1U << icmp::kParameterProblem));
    return setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

// The kernel's identifier for a datagram socket: its local "port", bound here so that it is
// known before the first request.
bool BindDatagram(int fd, std::uint16_t& identifier) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return false;
    }
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return false;
    }
    identifier = ntohs(local.sin_port);
    return true;
}

constexpr int kSliceMs = 10;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One datagram from the socket's queue, judged. A raw socket gets the IPv4 header in front,
// a datagram socket only the ICMP message and its sender.
icmp::Verdict ReceiveOne(int fd, IcmpSocketKind kind, std::span<std::uint8_t> buffer,
                         const icmp::Expected& expected) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n <= 0 || fromSize < sizeof from) {
        return icmp::Verdict::Ignore; // nothing queued, or a pending socket error now cleared
    }
    const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(n));
    if (kind == IcmpSocketKind::Datagram) {
        return icmp::Judge(icmp::ParseIcmp(bytes), from.sin_addr.s_addr, expected);
    }
    const icmp::Ipv4Icmp datagram = icmp::SplitIpv4(bytes);
    if (!datagram.ok) {
        return icmp::Verdict::Ignore;
    }
    return icmp::Judge(icmp::ParseIcmp(datagram.payload), datagram.source, expected);
}

// A datagram socket reports ICMP errors about its requests on its error queue (IP_RECVERR):
// the quoted echo request's header as data and its destination as the address.
icmp::Verdict ReceiveQueuedError(int fd, std::span<std::uint8_t> buffer,
                                 const icmp::Expected& expected) {
    sockaddr_in original{};
    alignas(cmsghdr) std::uint8_t control[256];
    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &original;
    message.msg_namelen = sizeof original;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, MSG_ERRQUEUE);
    if (n < static_cast<ssize_t>(icmp::kHeaderSize) || message.msg_namelen < sizeof original ||
        buffer[0] != icmp::kEchoRequest) {
        return icmp::Verdict::Ignore;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR ||
            c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) {
            continue;
        }
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        if (error.ee_origin != SO_EE_ORIGIN_ICMP) {
            continue;
        }
        icmp::Message quoted;
        quoted.kind = icmp::Kind::Error;
        quoted.type = error.ee_type;
        quoted.code = error.ee_code;
        quoted.identifier = static_cast<std::uint16_t>(buffer[4] << 8 | buffer[5]);
        quoted.sequence = static_cast<std::uint16_t>(buffer[6] << 8 | buffer[7]);
        quoted.quotedDestination = original.sin_addr.s_addr;
        return icmp::Judge(quoted, 0, expected);
    }
    return icmp::Verdict::Ignore;
}

// Reads and clears a pending socket error, so that it cannot keep waking the wait.
void ClearSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
}

} // namespace

// --- IcmpEndpoint ---------------------------------------------------------------------------

bool IcmpEndpoint::Open(std::uint8_t ttl, std::uint8_t tos) {
    Close();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    IcmpSocketKind kind = IcmpSocketKind::Datagram;
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        kind = IcmpSocketKind::Raw;
    }
    if (fd < 0) {
        return false;
    }
    std::uint16_t identifier = 0;
    bool ready = SetIntOption(fd, IPPROTO_IP, IP_TTL, ttl) &&
                 SetIntOption(fd, IPPROTO_IP, IP_TOS, tos) &&
                 SetIntOption(fd, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT);
    if (kind == IcmpSocketKind::Datagram) {
        ready =
            ready && SetIntOption(fd, IPPROTO_IP, IP_RECVERR, 1) && BindDatagram(fd, identifier);
    } else {
        identifier = RandomIdentifier();
        ready = ready && FilterRawSocket(fd);
    }
    if (!ready) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    kind_ = kind;
    identifier_ = identifier;
    return true;
}

void IcmpEndpoint::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    kind_ = IcmpSocketKind::None;
}

bool IcmpEndpoint::Echo(std::uint32_t target, std::uint16_t sequence,
                        std::span<const std::uint8_t> data, std::uint32_t timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::size_t requestSize = icmp::kHeaderSize + data.size();
    const std::size_t receiveSize = std::max(kMaxIpHeader + requestSize, kMinReceive);
    const std::unique_ptr<std::uint8_t[]> request(new (std::nothrow) std::uint8_t[requestSize]);
    const std::unique_ptr<std::uint8_t[]> reply(new (std::nothrow) std::uint8_t[receiveSize]);
    if (!request || !reply) {
        return false;
    }
    icmp::BuildEchoRequest({request.get(), requestSize}, identifier_, sequence, data);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    // An ICMP error about an earlier request that arrived after its wait leaves an error on
    // the socket, which would make this send fail without sending anything.
    ClearSocketError(fd_);
    if (sendto(fd_, request.get(), requestSize, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(requestSize)) {
        return false; // no route, a broadcast address, a message too long...
    }
    const icmp::Expected expected{target, identifier_, sequence};
    const std::span<std::uint8_t> buffer(reply.get(), receiveSize);
    for (;;) {
        // Awaited in short slices with the window's events processed between them, so the
        // window keeps painting for the second an unanswered echo takes.
        pollfd entry{fd_, POLLIN, 0};
        const int ready = poll(&entry, 1, std::min(RemainingMs(deadline), kSliceMs));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            if (RemainingMs(deadline) == 0 || RunStopped()) {
                return false; // the time is up, or the window has closed
            }
            WaitPumping(0);
            continue;
        }
        icmp::Verdict verdict = icmp::Verdict::Ignore;
        if ((entry.revents & POLLERR) != 0) {
            if (kind_ == IcmpSocketKind::Datagram) {
                verdict = ReceiveQueuedError(fd_, buffer, expected);
            }
            ClearSocketError(fd_);
        } else if ((entry.revents & POLLIN) != 0) {
            verdict = ReceiveOne(fd_, kind_, buffer, expected);
        } else {
            return false; // the socket can no longer be read
        }
        if (verdict != icmp::Verdict::Ignore) {
            return verdict == icmp::Verdict::Answered;
        }
        if (RemainingMs(deadline) == 0) {
            return false;
        }
    }
}

// --- CICMP ----------------------------------------------------------------------------------

CICMP::CICMP() : target("127.0.0.1") {
    std::memcpy(echoData.data(), kEchoText, sizeof kEchoText - 1);
}

bool CICMP::OpenIcmp() {
    return endpoint_.Open(ttl, tos);
}

void CICMP::SetTarget(std::string_view text) {
    target = text;
}

bool CICMP::SendEcho() {
    if (endpoint_.kind() == IcmpSocketKind::None) {
        return false;
    }
    ++sequence_;
    return endpoint_.Echo(inet_addr(target.c_str()), sequence_, {echoData.data(), echoDataSize},
                          timeoutMs);
}

void CICMP::CloseIcmp() {
    endpoint_.Close();
}

// --- the ping functions ---------------------------------------------------------------------

namespace {

bool Ping(std::string_view text, int attempts) {
    CICMP pinger;
    pinger.OpenIcmp(); // a failed open shows as unanswered attempts
    pinger.SetTarget(text);
    bool answered = false;
    for (int attempt = 0; attempt < attempts && !answered && !RunStopped(); ++attempt) {
        answered = pinger.SendEcho();
        if (!answered) {
            WaitPumping(kPingPauseMs);
        }
    }
    pinger.CloseIcmp();
    return answered;
}

} // namespace

bool PingAddress(const std::array<std::uint8_t, 4>& address) {
    char text[17] = {};
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{address[0]}, unsigned{address[1]},
                  unsigned{address[2]}, unsigned{address[3]});
    return Ping(text, kPingAddressAttempts);
}

bool PingHost(std::string_view text) {
    return Ping(text, kPingHostAttempts);
}

} // namespace quvo
