#include "server.h"

#include "http.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace routersim {

namespace {

constexpr std::size_t kMaxRequest = 8192;
// A client gets this long to send its request, and again to read the reply.
constexpr auto kReadTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxConnections = 64;
constexpr char kPingSetting[] = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
// The discovery answer; the wizard only looks at who sent it.
constexpr std::string_view kDiscoveryAnswer = "QR";
constexpr std::size_t kDefaultLongAnswer = 4096;
constexpr std::size_t kDefaultFlood = 1000;
// A junk datagram of a flood larger than the wizard's 1472-byte receive buffer.
constexpr std::size_t kOversizeDatagram = 4096;
// Floods waiting to be sent; more discovery datagrams than this meanwhile get no flood.
constexpr std::size_t kMaxFloods = 64;
// Datagrams, or bytes of a reply, sent per turn of the loop, so that one client cannot
// starve the others.
constexpr std::size_t kFloodBurst = 256;
constexpr std::size_t kWriteBurst = 256 * 1024;
// How long a lingering connection stays open, and an endless one without any progress.
constexpr auto kLingerLimit = std::chrono::seconds(120);
constexpr std::size_t kMaxFaultFile = 65536;

// The endless reply's padding: lines of 'x' after the page, the same bytes over and over.
std::string_view Padding(std::size_t offset) {
    static const std::string pattern = [] {
        std::string line(63, 'x');
        line += '\n';
        std::string text;
        for (int i = 0; i < 1024; ++i) {
            text += line;
        }
        return text;
    }();
    return std::string_view(pattern).substr(offset % pattern.size());
}

// The payload of datagram number i (from 1) of a flood of total: a cycle of junk bytes, an
// empty datagram, an oversize one and the answer; the last one is always the answer.
std::string_view FloodDatagram(std::size_t i, std::size_t total) {
    static const std::string oversize(kOversizeDatagram, 'Z');
    if (i == total) {
        return kDiscoveryAnswer;
    }
    switch (i % 4) {
    case 1:
        return GarbageBytes();
    case 2:
        return {};
    case 3:
        return oversize;
    default:
        return kDiscoveryAnswer;
    }
}

timespec WallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

std::string AddressText(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool SetOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// A socket filter that drops every packet: the socket stays bound but hears nothing, and a
// listening socket then lets connection attempts go unanswered instead of refusing them.
bool SetDeafness(int fd, bool deaf) {
    if (!deaf) {
        int unused = 0;
        return setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) == 0 ||
               errno == ENOENT;
    }
    sock_filter dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    sock_fprog program{};
    program.len = 1;
    program.filter = dropAll;
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

void AbortiveClose(int fd) {
    linger hard{};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

std::string ReadFileText(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

bool WriteFileText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// An interface request for name, its address family IPv4.
ifreq InterfaceRequest(const std::string& name) {
    ifreq r{};
    std::snprintf(r.ifr_name, sizeof r.ifr_name, "%s", name.c_str());
    r.ifr_addr.sa_family = AF_INET;
    return r;
}

} // namespace

Server::Server(Router& router, RequestLog& log) : router_(router), log_(log) {}

Server::~Server() {
    // The link and the DHCP server first: that needs a socket still open.
    if (linkDropped_ || stoppedDhcp_ != 0) {
        RestoreLink();
    }
    for (Connection& c : connections_) {
        if (c.fd >= 0) {
            ::close(c.fd);
        }
    }
    if (udp_ >= 0) {
        ::close(udp_);
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
    if (pingSilenced_) {
        SetPingSilence(false);
    }
    if (signals_ >= 0) {
        ::close(signals_);
    }
}

bool Server::Start(std::string& error) {
    const Options& options = router_.options();
    ifindex_ = if_nametoindex(options.interface.c_str());
    if (ifindex_ == 0) {
        error = "no interface " + options.interface;
        return false;
    }
    const auto fail = [&](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    };
    const auto bindToDevice = [&](int fd) {
        return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, options.interface.c_str(),
                          static_cast<socklen_t>(options.interface.size())) == 0;
    };

    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (udp_ < 0) {
        return fail("discovery socket");
    }
    // Bound to the LAN interface, so answers also reach a PC on another network.
    if (!SetOption(udp_, SOL_SOCKET, SO_REUSEADDR, 1) || !bindToDevice(udp_) ||
        !SetOption(udp_, SOL_SOCKET, SO_BROADCAST, 1)) {
        return fail("discovery socket options");
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(options.discoveryPort);
    if (bind(udp_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return fail("binding UDP port " + std::to_string(options.discoveryPort));
    }

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return fail("web socket");
    }
    if (!SetOption(listener_, SOL_SOCKET, SO_REUSEADDR, 1) || !bindToDevice(listener_)) {
        return fail("web socket options");
    }
    local.sin_port = htons(options.httpPort);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return fail("binding TCP port " + std::to_string(options.httpPort));
    }
    if (listen(listener_, 64) != 0) {
        return fail("listen");
    }
    // SIGHUP is taken in the poll loop, from a signalfd, never in a handler.
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hangup, nullptr);
    signals_ = signalfd(-1, &hangup, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) {
        return fail("signalfd");
    }
    if (!options.faultFile.empty()) {
        LoadFaultFile();
    }
    if (router_.HasFault(FaultKind::NoAnswer) && !SetDeafness(listener_, true)) {
        return fail("socket filter");
    }
    if (options.silencePings) {
        savedPingSetting_ = ReadFileText(kPingSetting);
        if (savedPingSetting_.empty()) {
            error = std::string("cannot read ") + kPingSetting;
            return false;
        }
    }

    // Report the ports really bound (0 asks the system for a free one).
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    const unsigned httpPort = ntohs(bound.sin_port);
    size = sizeof bound;
    getsockname(udp_, reinterpret_cast<sockaddr*>(&bound), &size);
    std::fprintf(stderr, "quvo-routersim: serving on %s: discovery udp/%u, web tcp/%u\n",
                 options.interface.c_str(), ntohs(bound.sin_port), httpPort);
    return true;
}

void Server::Run(const volatile std::sig_atomic_t& stop) {
    // Every signal but SIGHUP (read from the signalfd) may interrupt the wait.
    sigset_t open;
    sigemptyset(&open);
    sigaddset(&open, SIGHUP);
    constexpr std::size_t kFixed = 3; // signalfd, discovery, listener
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    while (stop == 0) {
        if (linkDropPending_) {
            linkDropPending_ = false;
            DropLink();
        }
        const Clock::time_point now = Clock::now();
        if (restarting_ && now >= restartEnd_) {
            EndRestart();
        }
        for (Connection& c : connections_) {
            if (c.done || now < c.deadline) {
                continue;
            }
            if (c.phase == Phase::Waiting) {
                StartReply(c);
            } else if (c.phase == Phase::Reading) {
                LogConnection(c); // what came before the client fell silent
                Finish(c, false);
            } else if (c.phase == Phase::Writing) {
                Finish(c, true); // the client stopped reading
                if (c.reply.restart && c.reply.endless && !restarting_) {
                    BeginRestart(nullptr);
                }
            } else if (c.phase == Phase::Lingering) {
                Finish(c, false);
            }
        }
        connections_.remove_if([](const Connection& c) { return c.done; });

        fds.clear();
        polled.clear();
        fds.push_back({signals_, POLLIN, 0});
        fds.push_back({udp_, static_cast<short>(floods_.empty() ? POLLIN : POLLIN | POLLOUT), 0});
        fds.push_back({listener_, POLLIN, 0});
        for (Connection& c : connections_) {
            // A connection waiting for its reply time is not polled: a hang-up would wake
            // the loop again and again.
            pollfd entry{c.fd, 0, 0};
            if (c.phase == Phase::Reading || c.phase == Phase::Holding ||
                c.phase == Phase::Lingering) {
                entry.events = POLLIN;
            } else if (c.phase == Phase::Writing) {
                entry.events = POLLOUT;
            } else {
                entry.fd = -1;
            }
            fds.push_back(entry);
            polled.push_back(&c);
        }
        const int timeoutMs = PollTimeoutMs(Clock::now());
        timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
        const int ready = ppoll(fds.data(), fds.size(), &timeout, &open);
        if (ready <= 0) {
            continue; // timers, or a signal that ends the loop
        }
        if ((fds[0].revents & POLLIN) != 0) {
            HandleSignal();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            HandleDiscovery();
        }
        if ((fds[1].revents & POLLOUT) != 0) {
            PumpFloods();
        }
        if ((fds[2].revents & POLLIN) != 0) {
            AcceptConnections();
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Connection& c = *polled[i];
            if (fds[i + kFixed].revents == 0 || c.done) {
                continue;
            }
            if (c.phase == Phase::Reading) {
                ReadRequest(c);
            } else if (c.phase == Phase::Holding || c.phase == Phase::Lingering) {
                DrainHeld(c);
            } else if (c.phase == Phase::Writing) {
                WriteReply(c);
            }
        }
        connections_.remove_if([](const Connection& c) { return c.done; });
    }
    std::fprintf(stderr, "quvo-routersim: stopped\n");
}

int Server::PollTimeoutMs(Clock::time_point now) const {
    Clock::time_point next = now + std::chrono::seconds(1);
    if (restarting_) {
        next = std::min(next, restartEnd_);
    }
    for (const Connection& c : connections_) {
        if (c.phase != Phase::Holding) {
            next = std::min(next, c.deadline);
        }
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::max<decltype(ms)>(ms, 0));
}

void Server::HandleSignal() {
    signalfd_siginfo info{};
    bool hangup = false;
    while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        hangup = hangup || info.ssi_signo == SIGHUP;
    }
    if (!hangup) {
        return;
    }
    if (router_.options().faultFile.empty()) {
        std::fprintf(stderr, "quvo-routersim: SIGHUP ignored: no --fault-file\n");
        return;
    }
    LoadFaultFile();
    ApplyWebServerDeafness();
}

void Server::LoadFaultFile() {
    const std::string& path = router_.options().faultFile;
    std::string text;
    std::string error;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        error = std::strerror(errno);
    }
    if (fd >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = std::strerror(errno);
                break;
            }
            if (n == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > kMaxFaultFile) {
                error = "larger than " + std::to_string(kMaxFaultFile) + " bytes";
                break;
            }
        }
        ::close(fd);
    }
    std::vector<Fault> faults;
    if (error.empty()) {
        error = ParseFaultList(text, faults);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "quvo-routersim: faults unchanged: %s: %s\n", path.c_str(),
                     error.c_str());
        return;
    }
    router_.SetFileFaults(std::move(faults));
    std::string list;
    for (const std::vector<Fault>* set : {&router_.options().faults, &router_.fileFaults()}) {
        for (const Fault& fault : *set) {
            list += (list.empty() ? "" : ", ") + FaultText(fault);
        }
    }
    std::fprintf(stderr, "quvo-routersim: faults: %s\n", list.empty() ? "none" : list.c_str());
}

void Server::ApplyWebServerDeafness() {
    // A restart's silence covers the listener already; its end applies the faults.
    if (!restarting_) {
        SetDeafness(listener_, router_.HasFault(FaultKind::NoAnswer));
    }
}

void Server::HandleDiscovery() {
    std::vector<char> buffer(65536);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = recvfrom(udp_, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            return; // drained
        }
        log_.Write(WallClock(), "udp", AddressText(from.sin_addr), ntohs(from.sin_port),
                   std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        // Every datagram counts, an empty one too, answered or not.
        const unsigned nth = router_.CountRequest(kDiscoveryPage);
        if (n >= 1 && !restarting_) {
            AnswerDiscovery(from, nth);
        }
    }
}

void Server::AnswerDiscovery(const sockaddr_in& to, unsigned nth) {
    const Fault* fault = router_.FaultFor(kDiscoveryPage, nth);
    if (fault == nullptr) {
        SendDiscoveryDatagram(to, kDiscoveryAnswer);
        return;
    }
    switch (fault->kind) {
    case FaultKind::NoDiscovery:
        break;
    case FaultKind::Garbage:
        SendDiscoveryDatagram(to, GarbageBytes());
        break;
    case FaultKind::Long: {
        std::string answer(kDiscoveryAnswer);
        answer.resize(fault->size == 0 ? kDefaultLongAnswer : fault->size, 'x');
        SendDiscoveryDatagram(to, answer);
        break;
    }
    case FaultKind::Flood:
        if (floods_.size() < kMaxFloods) {
            floods_.push_back({to, 1, fault->size == 0 ? kDefaultFlood : fault->size});
            PumpFloods();
        }
        break;
    default: // only the kinds above can act on discovery
        SendDiscoveryDatagram(to, kDiscoveryAnswer);
        break;
    }
}

void Server::PumpFloods() {
    for (std::size_t sent = 0; sent < kFloodBurst && !floods_.empty(); ++sent) {
        Flood& flood = floods_.front();
        if (!SendDiscoveryDatagram(flood.to, FloodDatagram(flood.next, flood.total))) {
            return; // the socket's buffer is full: poll says when there is room
        }
        if (++flood.next > flood.total) {
            floods_.pop_front();
        }
    }
}

bool Server::SendDiscoveryDatagram(const sockaddr_in& to, std::string_view payload) {
    sockaddr_in destination = to;
    if (destination.sin_addr.s_addr == htonl(INADDR_ANY)) {
        // A PC without an address sent from 0.0.0.0: answer to everyone on the LAN.
        destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    }
    // Send from the LAN address, out of the LAN interface, whatever the routes say.
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(ifindex_);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s",
                  router_.options().interface.c_str());
    request.ifr_addr.sa_family = AF_INET;
    if (ioctl(udp_, SIOCGIFADDR, &request) == 0) {
        sockaddr_in lan{};
        std::memcpy(&lan, &request.ifr_addr, sizeof lan);
        info.ipi_spec_dst = lan.sin_addr;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec data{const_cast<char*>(payload.data()), payload.size()};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    if (sendmsg(udp_, &message, 0) < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return false;
        }
        std::fprintf(stderr, "quvo-routersim: discovery answer to %s failed: %s\n",
                     AddressText(destination.sin_addr).c_str(), std::strerror(errno));
    }
    return true;
}

void Server::AcceptConnections() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerSize,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (restarting_ || connections_.size() >= kMaxConnections) {
            AbortiveClose(fd);
            continue;
        }
        Connection c;
        c.fd = fd;
        c.address = AddressText(peer.sin_addr);
        c.port = ntohs(peer.sin_port);
        c.arrival = WallClock();
        c.deadline = Clock::now() + kReadTimeout;
        connections_.push_back(std::move(c));
    }
}

void Server::ReadRequest(Connection& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            // Closed or failed before the request was complete.
            LogConnection(c);
            Finish(c, n < 0);
            return;
        }
        if (!c.gotBytes) {
            c.gotBytes = true;
            c.arrival = WallClock();
        }
        const std::size_t room = kMaxRequest - c.received.size();
        c.received.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (RequestHeadLength(c.received) != std::string::npos) {
            TakeRequest(c);
            return;
        }
        if (c.received.size() >= kMaxRequest) {
            LogConnection(c);
            c.reply = Reply{};
            c.reply.bytes = BuildReply(400, "<HTML><BODY>400 Bad Request</BODY></HTML>\n");
            StartReply(c);
            return;
        }
    }
}

void Server::TakeRequest(Connection& c) {
    LogConnection(c);
    const std::size_t headLength = RequestHeadLength(c.received);
    c.reply = router_.HandleRequest(std::string_view(c.received).substr(0, headLength));
    if (c.reply.delayMs > 0) {
        c.phase = Phase::Waiting;
        c.deadline = Clock::now() + std::chrono::milliseconds(c.reply.delayMs);
        return;
    }
    StartReply(c);
}

void Server::StartReply(Connection& c) {
    if (c.reply.hold) {
        c.phase = Phase::Holding;
        if (c.reply.restart) {
            BeginRestart(nullptr); // drops the held connection too
        }
        return;
    }
    if (c.reply.reset) {
        if (c.reply.restart) {
            BeginRestart(&c);
        }
        Finish(c, true);
        return;
    }
    c.phase = Phase::Writing;
    c.deadline = Clock::now() + (c.reply.endless ? kLingerLimit : kReadTimeout);
    c.sent = 0;
    WriteReply(c);
}

void Server::WriteReply(Connection& c) {
    std::size_t budget = kWriteBurst;
    while (budget > 0) {
        std::string_view pending;
        if (c.sent < c.reply.bytes.size()) {
            pending = std::string_view(c.reply.bytes).substr(c.sent);
        } else if (c.reply.endless) {
            pending = Padding(c.sent - c.reply.bytes.size());
        } else {
            break;
        }
        const ssize_t n =
            send(c.fd, pending.data(), std::min(pending.size(), budget), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // wait for room
        }
        if (n <= 0) {
            if (c.reply.endless) {
                // The client closed: the only way an endless reply ends.
                Finish(c, true);
                if (c.reply.restart && !restarting_) {
                    BeginRestart(nullptr);
                }
                return;
            }
            break; // the client went away
        }
        c.sent += static_cast<std::size_t>(n);
        budget -= static_cast<std::size_t>(n);
        if (c.reply.endless) {
            c.deadline = Clock::now() + kLingerLimit;
        }
    }
    if (budget == 0) {
        return; // more next turn, after the other clients
    }
    if (c.reply.restart) {
        // Silent before the client sees the end of the reply, so that nothing it sends
        // afterwards is still answered.
        BeginRestart(&c);
    } else if (c.reply.linger && c.sent == c.reply.bytes.size()) {
        c.phase = Phase::Lingering;
        c.deadline = Clock::now() + kLingerLimit;
        return;
    }
    Finish(c, false);
}

void Server::DrainHeld(Connection& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            Finish(c, false);
            return;
        }
    }
}

void Server::Finish(Connection& c, bool abortive) {
    if (c.fd < 0) {
        return;
    }
    if (abortive) {
        AbortiveClose(c.fd);
    } else {
        // Read what the client still sent, so that closing sends FIN, not a reset that could
        // destroy the reply before the client has read it.
        shutdown(c.fd, SHUT_WR);
        char buffer[4096];
        while (recv(c.fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(c.fd);
    }
    c.fd = -1;
    c.done = true;
}

void Server::LogConnection(const Connection& c) {
    log_.Write(c.arrival, "http", c.address, c.port, c.received);
}

void Server::BeginRestart(const Connection* replying) {
    const int seconds = router_.options().restartSeconds;
    std::fprintf(stderr, "quvo-routersim: restarting, silent for %d s\n", seconds);
    restarting_ = true;
    restartEnd_ = Clock::now() + std::chrono::seconds(seconds);
    // A restarting router hears nothing and forgets its connections.
    SetDeafness(udp_, true);
    SetDeafness(listener_, true);
    char buffer[2048];
    while (recv(udp_, buffer, sizeof buffer, 0) >= 0) {
    }
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            break;
        }
        AbortiveClose(fd);
    }
    for (Connection& c : connections_) {
        if (&c != replying) {
            Finish(c, true);
        }
    }
    floods_.clear();
    if (router_.options().silencePings) {
        SetPingSilence(true);
    }
    // The cable goes once the restart reply's connection is finished, at the loop's next turn.
    linkDropPending_ = router_.options().restartDropsLink;
}

void Server::EndRestart() {
    restarting_ = false;
    linkDropPending_ = false;
    if (linkDropped_ || stoppedDhcp_ != 0) {
        RestoreLink();
    }
    SetDeafness(udp_, false);
    ApplyWebServerDeafness();
    if (pingSilenced_) {
        SetPingSilence(false);
    }
    router_.FinishRestart();
    std::fprintf(stderr, "quvo-routersim: back after restart\n");
}

void Server::SetPingSilence(bool silent) {
    const std::string value = silent ? std::string("1\n") : savedPingSetting_;
    if (!WriteFileText(kPingSetting, value)) {
        std::fprintf(stderr, "quvo-routersim: cannot write %s: %s\n", kPingSetting,
                     std::strerror(errno));
        return;
    }
    pingSilenced_ = silent;
}

void Server::DropLink() {
    const std::string& name = router_.options().interface;
    const auto request = [&name] { return InterfaceRequest(name); };
    // What a link down may take away, to put it back afterwards.
    ifreq address = request();
    ifreq netmask = request();
    ifreq broadcast = request();
    lanAddressKnown_ = ioctl(udp_, SIOCGIFADDR, &address) == 0 &&
                       ioctl(udp_, SIOCGIFNETMASK, &netmask) == 0 &&
                       ioctl(udp_, SIOCGIFBRDADDR, &broadcast) == 0;
    if (lanAddressKnown_) {
        std::memcpy(&lanAddress_, &address.ifr_addr, sizeof lanAddress_);
        std::memcpy(&lanNetmask_, &netmask.ifr_netmask, sizeof lanNetmask_);
        std::memcpy(&lanBroadcast_, &broadcast.ifr_broadaddr, sizeof lanBroadcast_);
    }
    // The LAN's DHCP server goes quiet with the router, before the
    // PC can see the cable go.
    const std::string& pidFile = router_.options().dhcpPidFile;
    if (!pidFile.empty()) {
        const std::string text = ReadFileText(pidFile.c_str());
        const long pid = std::strtol(text.c_str(), nullptr, 10);
        if (pid > 1 && kill(static_cast<pid_t>(pid), SIGSTOP) == 0) {
            stoppedDhcp_ = static_cast<pid_t>(pid);
        } else {
            std::fprintf(stderr, "quvo-routersim: cannot stop the DHCP server of %s\n",
                         pidFile.c_str());
        }
    }
    ifreq flags = request();
    if (ioctl(udp_, SIOCGIFFLAGS, &flags) == 0) {
        flags.ifr_flags = static_cast<short>(flags.ifr_flags & ~IFF_UP);
        if (ioctl(udp_, SIOCSIFFLAGS, &flags) == 0) {
            linkDropped_ = true;
        }
    }
    if (!linkDropped_) {
        std::fprintf(stderr, "quvo-routersim: cannot set %s down: %s\n", name.c_str(),
                     std::strerror(errno));
    }

    std::fprintf(stderr, "quvo-routersim: %s down for the restart\n", name.c_str());
}

void Server::RestoreLink() {
    const std::string& name = router_.options().interface;
    const auto request = [&name] { return InterfaceRequest(name); };
    // The DHCP server first, so it runs again before the PC sees the cable come back.
    if (stoppedDhcp_ != 0) {
        kill(stoppedDhcp_, SIGCONT);
        stoppedDhcp_ = 0;
    }
    if (linkDropped_) {
        ifreq flags = request();
        if (ioctl(udp_, SIOCGIFFLAGS, &flags) == 0) {
            flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP);
            if (ioctl(udp_, SIOCSIFFLAGS, &flags) != 0) {
                std::fprintf(stderr, "quvo-routersim: cannot set %s up: %s\n", name.c_str(),
                             std::strerror(errno));
            }
        }
        linkDropped_ = false;
        // Linux keeps an IPv4 address over a link down (and puts its route back); should it
        // be gone, add it again so that discovery and the web server work.
        ifreq address = request();
        if (lanAddressKnown_ && ioctl(udp_, SIOCGIFADDR, &address) != 0) {
            ifreq set = request();
            std::memcpy(&set.ifr_addr, &lanAddress_, sizeof lanAddress_);
            bool ok = ioctl(udp_, SIOCSIFADDR, &set) == 0;
            std::memcpy(&set.ifr_netmask, &lanNetmask_, sizeof lanNetmask_);
            ok = ok && ioctl(udp_, SIOCSIFNETMASK, &set) == 0;
            std::memcpy(&set.ifr_broadaddr, &lanBroadcast_, sizeof lanBroadcast_);
            ok = ok && ioctl(udp_, SIOCSIFBRDADDR, &set) == 0;
            std::fprintf(stderr, "quvo-routersim: %s: address %s again%s\n", name.c_str(),
                         AddressText(lanAddress_.sin_addr).c_str(), ok ? "" : " failed");
        }
    }
}

} // namespace routersim
