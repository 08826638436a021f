#include "net/HTTPCTrd.h"

#include "base/RunStop.h"
#include "base/WaitPumping.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quvo {
namespace {

constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

void CloseDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int NewStreamSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

} // namespace

THTTPCThread* THTTPCThread::Create() {
    return new THTTPCThread();
}

THTTPCThread::THTTPCThread() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

THTTPCThread::~THTTPCThread() {
    CloseConnection();
    CloseDescriptor(connectSock_);
    CloseDescriptor(wakeFd_);
}

bool THTTPCThread::Resume() {
    if (started_) {
        return true;
    }
    try {
        std::thread(&THTTPCThread::Run, this).detach();
    } catch (const std::system_error&) {
        return false;
    }
    started_ = true;
    return true;
}

void THTTPCThread::StartGet(const char* url, const char* user, const char* password) {
    if (pendingCommand_.load() != 0) {
        return;
    }
    const std::string_view urlText = url != nullptr ? url : "";
    std::string plain = user != nullptr ? user : "";
    plain += ':';
    plain += password != nullptr ? password : "";
    const auto encoded = Base64Encode(plain.c_str());

    url_.clear();
    credentials_.clear();
    // A request that does not fit its fields keeps an empty URL, so it fails without connecting.
    if (urlText.size() <= decltype(url_)::capacity && plain.size() <= kMaxCredentialsText &&
        encoded && encoded->size() <= decltype(credentials_)::capacity) {
        url_ = urlText;
        credentials_ = *encoded;
    }
    lastSucceeded_.store(false);
    pendingCommand_.store(CommandGet); // last: hands the fields above to the worker
}

bool THTTPCThread::Succeeded() const {
    return lastSucceeded_.load();
}

void THTTPCThread::CopyReply(ReplyBuffer& destination, std::uint16_t& count) const {
    destination[0] = '\0';
    count = 0;
    if (pendingCommand_.load() != 0 || !lastSucceeded_.load()) {
        return;
    }
    std::memcpy(destination.data(), reply_.data(), replyLength_);
    destination[replyLength_] = '\0';
    count = replyLength_;
}

void THTTPCThread::Stop() {
    if (inTryConnect_) {
        // Called from an event handler while TryConnect waits: it ends and stops on its way out.
        stopAfterConnect_ = true;
        return;
    }
    CloseCallerConnection();
    if (!started_) {
        delete this;
        return;
    }
    Wake();
    // Last touch: from here on the worker may free the object at any moment.
    stopRequested_.store(true);
}

bool THTTPCThread::TryConnect(const char* url) {
    CloseCallerConnection();
    if (url == nullptr || std::strlen(url) > decltype(url_)::capacity || wakeFd_ < 0) {
        return false;
    }
    HostText host;
    std::uint16_t port = kDefaultHttpPort;
    PathText path;
    // A proxy is often given by name: the name is resolved while the window's events keep
    // flowing, and a Stop() from one of them ends the wait.
    inTryConnect_ = true;
    const bool parsed = ParseHttpUrl(url, host, port, path, [this] {
        WaitPumping(0);
        return !stopAfterConnect_ && !RunStopped();
    });
    inTryConnect_ = false;
    if (stopAfterConnect_) {
        Stop(); // may free the object: nothing after this touches it
        return false;
    }
    if (!parsed) {
        return false;
    }
    connectSock_ = NewStreamSocket();
    if (connectSock_ < 0) {
        return false;
    }
    inTryConnect_ = true;
    const bool connected = ConnectSocket(connectSock_, host, port, true, &stopAfterConnect_);
    inTryConnect_ = false;
    if (!connected) {
        CloseCallerConnection();
    }
    if (stopAfterConnect_) {
        Stop(); // may free the object: nothing after this touches it
        return false;
    }
    return connected;
}

// --- the worker ---------------------------------------------------------------------------

void THTTPCThread::Run(THTTPCThread* self) {
    self->Execute();
    delete self;
}

void THTTPCThread::Execute() {
    while (!stopRequested_.load()) {
        WaitIdle(kWorkerPollMs);
        if (!stopRequested_.load() && pendingCommand_.load() == CommandGet) {
            CloseConnection();
            const bool ok = OpenConnection() && SendAndReceive();
            lastSucceeded_.store(ok);
            pendingCommand_.store(0);
        }
    }
    CloseConnection();
}

void THTTPCThread::WaitIdle(std::uint32_t ms) const {
    if (wakeFd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const std::uint32_t start = TickCount();
    for (;;) {
        const std::uint32_t passed = TickCount() - start;
        if (passed >= ms) {
            return;
        }
        pollfd wake{wakeFd_, POLLIN, 0};
        const int n = ::poll(&wake, 1, static_cast<int>(ms - passed));
        if (n > 0 || (n < 0 && errno != EINTR)) {
            return;
        }
    }
}

bool THTTPCThread::OpenConnection() {
    if (wakeFd_ < 0 || !ParseHttpUrl(url_.c_str(), host_, port_, path_)) {
        return false;
    }
    sock_ = NewStreamSocket();
    return sock_ >= 0 && ConnectSocket(sock_, host_, port_, false, nullptr);
}

void THTTPCThread::CloseConnection() {
    CloseDescriptor(sock_);
}

bool THTTPCThread::SendAndReceive() {
    reply_.fill('\0');
    replyLength_ = 0;

    char request[kRequestBuffer] = {};
    char requestLine[kRequestBuffer];
    std::snprintf(requestLine, sizeof requestLine, "GET %s HTTP/1.0", path_.c_str());
    if (!AppendHeaderLine(request, sizeof request, requestLine, "") ||
        !AppendHeaderLine(request, sizeof request, "Authorization: Basic ", credentials_.c_str()) ||
        !AppendHeaderLine(request, sizeof request, "Connection:", "Close") ||
        !AppendHeaderLine(request, sizeof request, "", "")) {
        return false;
    }
    if (WaitReady(sock_, POLLOUT, kNoLimit, false, nullptr) != Ready::Yes) {
        return false;
    }
    // One send; a short count is not retried. MSG_NOSIGNAL: a reset peer must not kill us.
    const ssize_t sent = ::send(sock_, request, std::strlen(request), MSG_NOSIGNAL);
    if (sent <= 0) {
        return false;
    }
    return ReceiveReply() && ReplyHasStatus(reply_.data(), 200);
}

// Reads until the server closes (or an error ends the connection); false when stopped, or when
// the reply is longer than the buffer can hold.
bool THTTPCThread::ReceiveReply() {
    for (;;) {
        const std::size_t room = reply_.size() - 1 - replyLength_;
        if (WaitReady(sock_, POLLIN, kNoLimit, false, nullptr) != Ready::Yes) {
            return false;
        }
        if (room == 0) {
            // Full: the reply was complete only if the server has closed without more.
            char next = 0;
            const ssize_t n = ::recv(sock_, &next, 1, MSG_PEEK);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return n <= 0;
        }
        const ssize_t n = ::recv(sock_, reply_.data() + replyLength_, room, 0);
        if (n > 0) {
            replyLength_ = static_cast<std::uint16_t>(replyLength_ + n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return true; // closed by the server, or the connection failed: the reply ends here
    }
}

// --- sockets and waiting ------------------------------------------------------------------

bool THTTPCThread::ConnectSocket(int sock, const HostText& host, std::uint16_t port,
                                 bool pumpEvents, const bool* abandon) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_aton(host.c_str(), &to.sin_addr) == 0) {
        return false;
    }
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    if (WaitReady(sock, POLLOUT, kConnectLimitMs, pumpEvents, abandon) != Ready::Yes) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Waits until fd is ready for events, Stop() signals the wake-up descriptor, *abandon turns
// true, or limitMs pass. With pumpEvents it waits in short slices and processes the GUI
// thread's events between them.
THTTPCThread::Ready THTTPCThread::WaitReady(int fd, short events, std::uint32_t limitMs,
                                            bool pumpEvents, const bool* abandon) const {
    // The steady clock itself, not a tick count: a limit must never end early by the part of
    // a millisecond that a tick count rounds away.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int timeout = pumpEvents ? static_cast<int>(kPumpSliceMs) : -1;
        if (limitMs != kNoLimit) {
            const auto now = Clock::now();
            if (now >= deadline) {
                return Ready::TimedOut;
            }
            const int left = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        pollfd entries[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        const int n = ::poll(entries, 2, timeout);
        if (n < 0 && errno != EINTR) {
            return Ready::Failed;
        }
        if (n > 0) {
            if (entries[1].revents != 0) {
                return Ready::Woken;
            }
            if (entries[0].revents != 0) {
                return Ready::Yes;
            }
        }
        if (pumpEvents) {
            WaitPumping(0);
            if (RunStopped()) {
                return Ready::Woken; // the window has closed: nothing more is awaited
            }
        }
        if (abandon != nullptr && *abandon) {
            return Ready::Woken;
        }
    }
}

void THTTPCThread::CloseCallerConnection() {
    CloseDescriptor(connectSock_);
}

void THTTPCThread::Wake() const {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

} // namespace quvo
