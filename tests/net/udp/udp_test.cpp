// The UDP client, the listener and the DHCPDISCOVER, over the real kernel on loopback only
// (no root needed): the wire format, what counts as an answer, the waits, bad answers, and
// that every socket is closed on every path.
#include "net/DatagramSocket.h"
#include "net/DhcpProbe.h"
#include "net/UDPClient.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quvo {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock so the timing checks measure real elapsed time even if the wall clock is
// changed during a test; the result is fractional seconds, e.g. 1.003 for a one-second wait.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts this process's open descriptors by listing /proc/self/fd, which makes the check
// Linux-specific. The descriptor opendir itself holds is counted too, but it is counted the same
// way on every call, so two counts still compare equally.
int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries; every other name there is a descriptor number.
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

// Every test must leave exactly the descriptors it found.
class Udp : public ::testing::Test {
protected:
    // gtest runs SetUp before each test body and TearDown after it, including after an ASSERT has
    // ended the body early. So the leak check also covers the paths where a test stops halfway.
    void SetUp() override { descriptors_ = OpenDescriptors(); }
    void TearDown() override {
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "a socket was left open";
    }

private:
    // The descriptor count taken before the test body, which TearDown compares against.
    int descriptors_ = 0;
};

// A plain loopback UDP socket playing the peer.
class Peer {
public:
    explicit Peer(const char* address = "127.0.0.1", std::uint16_t port = 0, bool reuse = false) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (reuse) {
            setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address, &local.sin_addr);
        // Records whether bind succeeded rather than asserting, since a constructor cannot use
        // ASSERT.
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    // Closing in the destructor returns each peer's descriptor when its scope ends, which keeps
    // the fixture's count balanced. Copying is deleted so two objects never close the same
    // descriptor.
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool bound() const { return bound_; }
    // After a bind to port 0, getsockname is the only way to learn which port the kernel assigned.
    std::uint16_t port() const {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }
    // One datagram, or false after waitMs.
    bool Read(std::string& payload, sockaddr_in& from, int waitMs = 1000) {
        // poll returns 0 on timeout and -1 on error, so both cases return false before any read.
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, waitMs) != 1) {
            return false;
        }
        // 65536 bytes is larger than any UDP payload, so the peer never truncates what it
        // receives.
        char buffer[65536];
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // A zero-length datagram gives n == 0, so this returns true with an empty payload. A
        // failed recvfrom returns false.
        payload.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        return n >= 0;
    }
    // Succeeds only if the whole payload went out. An empty string sends a real zero-length
    // datagram, which the empty-answer cases depend on.
    bool SendTo(const sockaddr_in& to, const std::string& payload) {
        return sendto(fd_, payload.data(), payload.size(), 0,
                      reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(payload.size());
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// A port that no socket holds at the moment.
std::uint16_t FreePort() {
    // The port is read while the probe still holds it. The probe releases it when it is destroyed
    // on return, so the caller gets a port that was free a moment ago.
    Peer probe;
    return probe.port();
}

// --- the DHCPDISCOVER -----------------------------------------------------------------------

TEST_F(Udp, DhcpDiscoverIsThe300BytesOfTheProbe) {
    // RFC 2131 layout: op, htype, hlen, hops, xid, secs, flags, four addresses, chaddr, sname,
    // file, then the magic cookie and the options.
    std::vector<std::uint8_t> expected(300, 0);
    // expected[0] through expected[2] set op, htype and hlen (the hardware address length, 6 for
    // Ethernet). Every byte not set stays zero up to the 300th.
    expected[0] = 1; // BOOTREQUEST
    expected[1] = 1; // Ethernet
    expected[2] = 6;
    const std::uint8_t xid[] = {0x02, 0x93, 0x02, 0x93};
    const std::uint8_t cookie[] = {0x63, 0x82, 0x53, 0x63};
    const std::uint8_t options[] = {0x35, 0x01, 0x01, 0xFF}; // DHCPDISCOVER, End
    // The offsets follow the fixed header. The xid comes after the four one-byte fields, at offset
    // 4. Then 4 (xid) + 2 (secs) + 2 (flags) + 16 (four addresses) + 16 (chaddr) + 64 (sname) +
    // 128 (file) brings the total from 4 to 236, so the cookie sits at 236 and the options start
    // at 240.
    std::copy(std::begin(xid), std::end(xid), expected.begin() + 4);
    std::copy(std::begin(cookie), std::end(cookie), expected.begin() + 236);
    std::copy(std::begin(options), std::end(options), expected.begin() + 240);

    CUDPClient client;
    // Filling the whole buffer with 0xAA first means the comparison catches both a stale byte that
    // was not cleared and a payload length that was not cut back to 300.
    const std::vector<std::uint8_t> junk(CUDPClient::kBufferSize, 0xAA);
    ASSERT_TRUE(client.SetPayload(junk.data(), static_cast<std::uint16_t>(junk.size())));
    client.BuildDhcpDiscover(); // over a longer, dirty payload: nothing of it may remain
    const auto payload = client.payload();
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()), expected);
}

// --- the client -------------------------------------------------------------------------------

TEST_F(Udp, ClientOpensOnlyOnAValidDestinationAndAdapter) {
    struct Case {
        const char* what;
        std::string destination;
        std::string interfaceName;
        bool opens;
    };
    // This is the longest name that still fits the kernel's interface-name field together with its
    // terminator. Because no adapter has this name, Open must fail on the lookup, not on the
    // length.
    const std::string longest(IFNAMSIZ - 1, 'x');
    const Case cases[] = {
        {"broadcast, routing decides", "255.255.255.255", "", true},
        {"loopback adapter", "127.0.0.1", "lo", true},
        {"not an address", "router", "", false},
        {"octet out of range", "256.1.1.1", "", false},
        {"three octets", "192.168.0", "", false},
        {"empty", "", "", false},
        {"longer than the field", "255.255.255.255.255", "", false},
        {"no such adapter", "255.255.255.255", "quvo-none0", false},
        {"adapter name at the limit but absent", "255.255.255.255", longest, false},
    };
    // Each case uses a fresh client, so no socket or setting carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUDPClient client;
        client.SetDestination(c.destination);
        client.SetInterface(c.interfaceName);
        EXPECT_EQ(client.Open(9), c.opens);
        EXPECT_EQ(client.isOpen(), c.opens);
        // A failing case must fail the same way a second time. An opening case must open again
        // with no descriptor leaked, which the fixture checks.
        EXPECT_EQ(client.Open(9), c.opens) << "a second Open replaces the first socket";
    }
}

// With no socket, Send refuses and Receive returns at once instead of waiting for a reply.
TEST_F(Udp, ClosedClientNeitherSendsNorWaits) {
    CUDPClient client;
    const char qd[] = {'Q', 'D'};
    ASSERT_TRUE(client.SetPayload(qd, 2));
    EXPECT_FALSE(client.Send(1));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(client.Receive());
    EXPECT_LT(SecondsSince(start), 0.5) << "no socket, no wait";

    // The client opens and then closes before anything is sent. This checks that Close really
    // drops the socket and that Send then refuses.
    client.SetDestination("127.0.0.1");
    ASSERT_TRUE(client.Open(9));
    client.Close();
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(client.Send(1));
}

// This tests the boundary: one byte over kBufferSize is refused and leaves the previous payload
// ("QD") untouched, while exactly kBufferSize is accepted.
TEST_F(Udp, PayloadLongerThanTheBufferIsRefused) {
    CUDPClient client;
    std::vector<std::uint8_t> bytes(CUDPClient::kBufferSize + 1, 'x');
    ASSERT_TRUE(client.SetPayload("QD", 2));
    EXPECT_FALSE(client.SetPayload(bytes.data(), static_cast<std::uint16_t>(bytes.size())));
    EXPECT_EQ(std::string(client.payload().begin(), client.payload().end()), "QD");
    EXPECT_TRUE(client.SetPayload(bytes.data(), CUDPClient::kBufferSize));
    EXPECT_EQ(client.payload().size(), CUDPClient::kBufferSize);
}

// Send(n) must put out n separate datagrams, each carrying the payload unchanged.
TEST_F(Udp, SendsExactlyThePayloadAsManyTimesAsAsked) {
    Peer peer;
    CUDPClient client;
    client.SetDestination("127.0.0.1");
    client.SetInterface("lo");
    ASSERT_TRUE(client.Open(peer.port()));
    ASSERT_TRUE(client.SetPayload("QD", 2));
    ASSERT_TRUE(client.Send(3));
    std::string payload;
    sockaddr_in from{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(peer.Read(payload, from)) << "copy " << i;
        EXPECT_EQ(payload, "QD");
    }
    // The short 100 ms wait is enough here because the three copies were already read, so anything
    // extra would already be queued.
    EXPECT_FALSE(peer.Read(payload, from, 100)) << "no fourth copy";
}

// One answer script played by peers on several loopback addresses, to the client's port.
struct Answer {
    const char* source; // the answering peer's address
    std::string payload;
};

// One exchange: the answers queued before Receive, whether Receive must report an answer, and the
// address it must report.
struct ExchangeCase {
    const char* what;
    std::vector<Answer> answers;
    bool answered;
    // Empty when answered is false, because no source is read in that case.
    const char* router; // the reply source when answered
};

TEST_F(Udp, FirstNonEmptyDatagramIsTheAnswerWhateverItHolds) {
    std::vector<Answer> flood;
    for (int i = 0; i < 3000; ++i) {
        flood.push_back({i % 2 ? "127.0.0.3" : "127.0.0.2", std::string(1 + i % 2000, 'f')});
    }
    const ExchangeCase cases[] = {
        {"the router's answer", {{"127.0.0.2", "QR"}}, true, "127.0.0.2"},
        {"two answerers: the first wins",
         {{"127.0.0.3", "one"}, {"127.0.0.2", "two"}},
         true,
         "127.0.0.3"},
        {"one byte that is no reply", {{"127.0.0.2", std::string(1, '\0')}}, true, "127.0.0.2"},
        {"an empty datagram is no answer, and no second one is awaited",
         {{"127.0.0.2", ""}, {"127.0.0.3", "QR"}},
         false,
         ""},
        {"longer than the buffer: cut to it",
         {{"127.0.0.2", std::string(9000, 'g')}},
         true,
         "127.0.0.2"},
        {"a flood: the first datagram only", flood, true, "127.0.0.2"},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Peer service;
        Peer second("127.0.0.2");
        Peer third("127.0.0.3");
        // Both extra addresses must bind, or the answers could not come from distinct sources.
        ASSERT_TRUE(second.bound() && third.bound());

        CUDPClient client;
        client.SetDestination("127.0.0.1");
        client.SetInterface("lo");
        ASSERT_TRUE(client.Open(service.port()));
        ASSERT_TRUE(client.SetPayload("QD", 2));
        ASSERT_TRUE(client.Send(1));
        std::string request;
        sockaddr_in clientAddress{};
        // The service reads the request only to learn the client's source address and port, which
        // is where every answer is then sent.
        ASSERT_TRUE(service.Read(request, clientAddress));
        for (const Answer& a : c.answers) {
            Peer& from = std::string(a.source) == "127.0.0.2" ? second : third;
            // Every answer is queued before Receive runs, so Receive must pick the first queued
            // datagram and ignore the rest.
            from.SendTo(clientAddress, a.payload);
        }

        // In the empty-first case, "QR" is already waiting, yet Receive reports no answer. This
        // shows that an empty datagram ends the exchange instead of being skipped.
        EXPECT_EQ(client.Receive(), c.answered);
        if (c.answered) {
            Ipv4Bytes source{};
            // The source arrives as four raw bytes and is turned into dotted text for the
            // comparison.
            client.GetReplySource(source);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, source.data(), text, sizeof text);
            EXPECT_STREQ(text, c.router);
            // The buffer holds the first datagram, cut to its size, and zeros after it.
            std::string expected = c.answers.front().payload;
            // resize pads short answers with zeros up to kBufferSize and cuts the 9000-byte case
            // down to it. For the flood, the expected buffer is one 'f' followed by zeros.
            expected.resize(CUDPClient::kBufferSize, '\0');
            const auto& buffer = client.receiveBuffer();
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
        }
    }
}

// The silent peer holds the port and never reads from it. The request is therefore accepted,
// nothing comes back, and only the client's own time limit ends the wait.
TEST_F(Udp, NoAnswerEndsAfterOneSecond) {
    Peer silent;
    CUDPClient client;
    client.SetDestination("127.0.0.1");
    client.SetInterface("lo");
    ASSERT_TRUE(client.Open(silent.port()));
    ASSERT_TRUE(client.SetPayload("QD", 2));
    ASSERT_TRUE(client.Send(1));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(client.Receive());
    const double waited = SecondsSince(start);
    // The bounds leave room for clock rounding below one second and for a slow machine above it.
    EXPECT_GE(waited, 0.99);
    EXPECT_LT(waited, 5.0);
}

// A queued call runs only when events are processed. The counter going 0 → 1 → 2 shows that each
// Receive processes pending events once, even on a client and a listener that were never opened.
TEST_F(Udp, ReceiveProcessesPendingEventsOnceBeforeWaiting) {
    int runs = 0;
    const auto post = [&runs] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&runs] { ++runs; }, Qt::QueuedConnection);
    };
    CUDPClient client;
    post();
    EXPECT_FALSE(client.Receive());
    EXPECT_EQ(runs, 1);
    CUDPListener listener;
    post();
    EXPECT_FALSE(listener.Receive());
    EXPECT_EQ(runs, 2);
}

// --- the listener -------------------------------------------------------------------------

TEST_F(Udp, ListenerTakesAnyNonEmptyDatagram) {
    struct Case {
        const char* what;
        std::string datagram;
        bool answered;
    };
    const Case cases[] = {
        {"one byte", "x", true},
        {"longer than its buffer", std::string(5000, 'z'), true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh port for each case keeps datagrams from one case from reaching the next
        // listener.
        const std::uint16_t port = FreePort();
        CUDPListener listener;
        ASSERT_TRUE(listener.Open(port));
        Peer sender;
        // The 5000-byte case checks that a datagram larger than the listener's buffer still counts
        // as an answer.
        ASSERT_TRUE(sender.SendTo(Loopback(port), c.datagram));
        EXPECT_EQ(listener.Receive(), c.answered);
    }
}

// The bounds allow the same rounding and slack as the client's one-second wait, scaled to two
// seconds.
TEST_F(Udp, ListenerWaitsTwoSecondsForNothing) {
    CUDPListener listener;
    ASSERT_TRUE(listener.Open(FreePort()));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(listener.Receive());
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 1.99);
    EXPECT_LT(waited, 6.0);
}

// Inside the block, a peer that set SO_REUSEADDR shares the port with two listeners. Both open,
// which can only happen if the listeners set the same option. The end of the block closes all
// three sockets before the exclusive case begins.
TEST_F(Udp, ListenerSharesItsPortOnlyWithSocketsThatAllowIt) {
    const std::uint16_t port = FreePort();
    {
        Peer sharing("0.0.0.0", port, true);
        ASSERT_TRUE(sharing.bound());
        CUDPListener first;
        CUDPListener second;
        EXPECT_TRUE(first.Open(port));
        EXPECT_TRUE(second.Open(port)) << "a second listener binds the port again";
    }
    // Without SO_REUSEADDR on the peer, the port cannot be shared, so the listener's Open must
    // fail.
    Peer exclusive("0.0.0.0", port, false);
    ASSERT_TRUE(exclusive.bound());
    CUDPListener listener;
    EXPECT_FALSE(listener.Open(port));
    EXPECT_FALSE(listener.isOpen());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(listener.Receive());
    EXPECT_LT(SecondsSince(start), 0.5) << "a listener that did not open fails at once";
}

} // namespace
} // namespace quvo

// The QCoreApplication must exist before any test runs, because Receive processes Qt events and
// the event test posts to QCoreApplication::instance().
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
