/*
 * Implements the one-shot UDP client and router discovery on top of the udp:: socket helpers. Open
 * parses the destination text and creates a socket that may broadcast, optionally tied to an
 * adapter. SetPayload fills the send buffer, Send transmits it, and Receive waits through
 * ReceivePumping, which polls in 10 ms slices and lets the GUI process its events between slices.
 * DiscoverRouter runs these steps in that order and ignores every result but the final Receive's.
 */
#include "net/UDPClient.h"

#include "base/RunStop.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <sys/socket.h>

namespace quvo {

void ProcessPendingEventsOnce() {
    const auto* app = QCoreApplication::instance();
    // Events are pumped only on the application's own thread; with no application object, or on
    // any other thread, the call does nothing.
    if (app != nullptr && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long ReceivePumping(udp::SocketHandle sock, void* buffer, std::size_t size, int timeoutMs,
                    sockaddr_in& from) {
    using Clock = std::chrono::steady_clock;
    constexpr int kSliceMs = 10;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ProcessPendingEventsOnce();
        // ceil keeps a remaining fraction alive: with 0.3 ms left, left is 1, so the last fraction
        // still gets a slice instead of ending early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The deadline is checked before each receive, so a timeoutMs of 0 or less returns -1
        // without receiving at all.
        if (left <= 0 || RunStopped())
            return -1;
        // Each slice waits min(left, 10) ms: with 1000 ms that is about 100 slices, and with 4 ms
        // left the last slice waits 4 ms.
        const long n = udp::ReceiveOne(sock, buffer, size,
                                       static_cast<int>(std::min<long long>(left, kSliceMs)), from);
        // A zero-length datagram returns 0 here; Receive counts it as no answer.
        if (n >= 0)
            return n;
        // With no socket there is nothing to wait on, so the loop ends after one slice instead of
        // spinning until the deadline.
        if (sock == udp::kNoSocket)
            return -1;
    }
}

CUDPClient::CUDPClient() : destinationText_("255.255.255.255") {}

CUDPClient::~CUDPClient() {
    Close();
}

void CUDPClient::SetDestination(std::string_view dottedQuad) {
    destinationText_ = dottedQuad;
}

void CUDPClient::SetInterface(std::string_view name) {
    interfaceName_ = name;
}

bool CUDPClient::Open(std::uint16_t port) {
    Close(); // a second Open must not leak the first socket
    // The old address is cleared first, so a destination text that fails to parse leaves no
    // earlier address behind.
    destination_ = {};
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(port);
    // inet_pton, not inet_addr: inet_addr turns a bad text into 255.255.255.255, which would
    // make any typing mistake a broadcast.
    if (inet_pton(AF_INET, destinationText_.c_str(), &destination_.sin_addr) != 1)
        return false;

    sock_ = udp::CreateSocket();
    if (sock_ == udp::kNoSocket)
        return false;
    if (!udp::EnableOption(sock_, SO_BROADCAST) ||
        (!interfaceName_.empty() && !udp::TieToInterface(sock_, interfaceName_.str()))) {
        // Close on a partial setup, so isOpen reports false after any failed Open.
        Close();
        return false;
    }
    return true;
}

bool CUDPClient::SetPayload(const void* data, std::uint16_t length) {
    if (length > kBufferSize || (data == nullptr && length != 0))
        return false;
    if (length != 0)
        std::memcpy(sendBuffer_.data(), data, length);
    payloadLength_ = length;
    return true;
}

bool CUDPClient::Send(unsigned count) {
    if (sock_ == udp::kNoSocket)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        if (!udp::SendTo(sock_, sendBuffer_.data(), payloadLength_, destination_))
            return false;
    }
    return true;
}

bool CUDPClient::Receive() {
    // Zeroing drops the bytes of an earlier, longer datagram that a shorter reply would not
    // overwrite.
    receiveBuffer_.fill(0);
    const long n =
        ReceivePumping(sock_, receiveBuffer_.data(), receiveBuffer_.size(), kReceiveWaitMs, from_);
    // Covers the timeout, a stopped run, a missing socket and an empty datagram alike.
    if (n < 1)
        return false;
    // The address bytes are copied in network order, so the first byte is the first number of the
    // dotted quad.
    std::memcpy(replySource_.data(), &from_.sin_addr.s_addr, replySource_.size());
    return true;
}

void CUDPClient::Close() {
    udp::CloseSocket(sock_);
}

bool DiscoverRouter(Ipv4Bytes& out, const std::string& interfaceName) {
    static constexpr char kDiscovery[] = {'Q', 'D'}; // no terminating NUL on the wire
    CUDPClient client;
    client.SetDestination("255.255.255.255");
    client.SetInterface(interfaceName);
    client.Open(9); // a client that did not open fails its send and its wait on its own
    client.SetPayload(kDiscovery, sizeof kDiscovery);
    client.Send(1);
    if (!client.Receive())
        return false;
    client.GetReplySource(out);
    return true;
}

} // namespace quvo
