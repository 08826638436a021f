// Router discovery and the DHCP probe in a lab, over the real kernel, against quvo-routersim,
// dnsmasq and scripted answerers on the router side. Every test runs in the lab's PC
// namespace and skips unless run as root.
#include "lab_fixture.h"
#include "net/DatagramSocket.h"
#include "net/DhcpProbe.h"
#include "net/UDPClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <future>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace labtest {
namespace {

using quvo::Ipv4Bytes;
using Clock = std::chrono::steady_clock;

constexpr char kRouterLan[] = "lan0";
constexpr std::uint16_t kDiscoveryPort = 9;
constexpr std::uint16_t kDhcpServerPort = 67;
constexpr std::uint16_t kDhcpClientPort = 68;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Text(const Ipv4Bytes& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, address.data(), text, sizeof text);
    return text;
}

std::string Text(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

// One datagram as the router side received it.
struct Capture {
    bool received = false;
    std::string payload;
    std::string destination; // the IPv4 header's destination address
    std::string source;
    std::uint16_t sourcePort = 0;
};

// A datagram the router side sends back, after a pause.
struct Reply {
    std::string source; // an address of the router's LAN side
    std::string payload;
    int pauseMs = 0;
};

// A listener on a UDP port of the router's LAN side, in its own thread inside the router
// namespace. It shares the port with the simulator or dnsmasq, records the first datagram that
// arrives, then sends its replies: to the sender, or by broadcast to replyPort when one is given
// (as a DHCP server answers a client without an address).
class RouterSide {
public:
    RouterSide(const Lab& lab, std::uint16_t port, std::vector<Reply> replies,
               std::uint16_t replyPort = 0)
        : replies_(std::move(replies)), replyPort_(replyPort) {
        std::promise<bool> ready;
        std::future<bool> isReady = ready.get_future();
        thread_ = std::thread([this, &lab, port, &ready] { Run(lab, port, ready); });
        ready_ = isReady.get();
    }
    ~RouterSide() { Finish(); }
    RouterSide(const RouterSide&) = delete;
    RouterSide& operator=(const RouterSide&) = delete;

    bool ready() const { return ready_; }
    // Waits until the replies are sent (or nothing came) and returns what arrived.
    const Capture& Finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return capture_;
    }

private:
    void Run(const Lab& lab, std::uint16_t port, std::promise<bool>& ready) {
        InNamespace router(lab, "router");
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        const bool ok =
            router.ok() && InLabNamespace() && fd >= 0 &&
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
            setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 &&
            setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kRouterLan, sizeof kRouterLan - 1) == 0 &&
            bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        ready.set_value(ok); // refuses to send anything outside the lab's router namespace
        if (ok && Receive(fd)) {
            for (const Reply& reply : replies_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
                Send(fd, reply);
            }
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    bool Receive(int fd) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) {
            return false;
        }
        std::vector<char> buffer(65536);
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec data{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from_;
        message.msg_namelen = sizeof from_;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &message, 0);
        if (n < 0) {
            return false;
        }
        capture_.received = true;
        capture_.payload.assign(buffer.data(), static_cast<std::size_t>(n));
        capture_.source = Text(from_.sin_addr);
        capture_.sourcePort = ntohs(from_.sin_port);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                capture_.destination = Text(info.ipi_addr);
            }
        }
        return true;
    }

    // From the reply's source address, out of the LAN interface.
    void Send(int fd, const Reply& reply) const {
        sockaddr_in to = from_;
        if (replyPort_ != 0 || to.sin_addr.s_addr == htonl(INADDR_ANY)) {
            to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        }
        if (replyPort_ != 0) {
            to.sin_port = htons(replyPort_);
        }
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec data{const_cast<char*>(reply.payload.data()), reply.payload.size()};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(if_nametoindex(kRouterLan));
        inet_pton(AF_INET, reply.source.c_str(), &info.ipi_spec_dst);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        EXPECT_GE(sendmsg(fd, &message, 0), 0) << "reply from " << reply.source;
    }

    std::vector<Reply> replies_;
    std::uint16_t replyPort_;
    sockaddr_in from_{};
    Capture capture_;
    bool ready_ = false;
    std::thread thread_;
};

// The DHCPDISCOVER as the probe builds it (its bytes are checked field by field elsewhere).
std::string ProbeMessage() {
    quvo::CUDPClient client;
    client.BuildDhcpDiscover();
    return std::string(client.payload().begin(), client.payload().end());
}

class UdpLab : public LabTest {};

// --- from every kind of PC addressing -------------------------------------------------------

struct Addressing {
    const char* scenario;
    const char* pcAddress; // as the router sees it; none: the lab's lease
    friend std::ostream& operator<<(std::ostream& out, const Addressing& a) {
        return out << a.scenario;
    }
};

class UdpEveryPc : public LabTest, public ::testing::WithParamInterface<Addressing> {};

TEST_P(UdpEveryPc, DiscoveryFindsTheRouterAndTheProbeHearsItsDhcpServer) {
    const auto [scenario, pcAddress] = GetParam();
    ASSERT_TRUE(Build({"--pc", scenario, "--dhcp-server"}));
    EXPECT_EQ(quvo::udp::FirstNetworkInterface(), "eth0") << "the default adapter";
    const int descriptors = OpenDescriptors();

    Ipv4Bytes router{};
    ASSERT_TRUE(quvo::DiscoverRouter(router, "eth0"));
    EXPECT_EQ(Text(router), "192.168.0.1");
    std::vector<LogRecord> log;
    ASSERT_TRUE(ReadRequestLog(lab().RequestLogPath(), log));
    ASSERT_EQ(log.size(), 1u) << "one datagram, no repetition";
    EXPECT_EQ(log[0].kind, "udp");
    EXPECT_EQ(log[0].bytes, "QD") << "exactly the 2 bytes, no NUL";
    const std::string lease = lab().Info("pc_address");
    EXPECT_EQ(log[0].address, pcAddress ? pcAddress : lease.substr(0, lease.find('/')));

    EXPECT_TRUE(quvo::ProbeDhcpServer("eth0")) << "dnsmasq answers the DHCPDISCOVER";
    EXPECT_TRUE(quvo::ProbeDhcpServer("eth0")) << "a second probe binds port 68 again";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every socket is closed";
}

// A fixed address that fits the router, one on another network with no route, none, and a
// lease from the router (a DHCP client holds port 68 meanwhile).
INSTANTIATE_TEST_SUITE_P(Lab, UdpEveryPc,
                         ::testing::Values(Addressing{"fixed", "192.168.0.100"},
                                           Addressing{"foreign", "10.0.0.5"},
                                           Addressing{"none", "0.0.0.0"},
                                           Addressing{"dhcp", nullptr}),
                         [](const auto& info) { return std::string(info.param.scenario); });

// --- a router side that listens but never answers ---------------------------------------------

TEST_F(UdpLab, UnansweredAfterTheirWaitsWithTheirBytesOnTheWire) {
    ASSERT_TRUE(Build({"--pc", "foreign", "--no-routersim"}));
    const int descriptors = OpenDescriptors();
    {
        RouterSide quiet(lab(), kDiscoveryPort, {});
        ASSERT_TRUE(quiet.ready());
        Ipv4Bytes router{};
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(quvo::DiscoverRouter(router, "eth0"));
        const double waited = SecondsSince(start);
        EXPECT_GE(waited, 0.99);
        EXPECT_LT(waited, 5.0);
        const Capture& wire = quiet.Finish();
        ASSERT_TRUE(wire.received);
        EXPECT_EQ(wire.payload, "QD");
        EXPECT_EQ(wire.destination, "255.255.255.255");
        EXPECT_EQ(wire.source, "10.0.0.5");
    }
    {
        RouterSide quiet(lab(), kDhcpServerPort, {});
        ASSERT_TRUE(quiet.ready());
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(quvo::ProbeDhcpServer("eth0"));
        const double waited = SecondsSince(start);
        EXPECT_GE(waited, 1.99);
        EXPECT_LT(waited, 6.0);
        const Capture& wire = quiet.Finish();
        ASSERT_TRUE(wire.received);
        ASSERT_EQ(wire.payload.size(), 300u);
        EXPECT_EQ(wire.payload, ProbeMessage());
        EXPECT_EQ(wire.destination, "255.255.255.255");
        EXPECT_NE(wire.sourcePort, kDhcpClientPort) << "sent from the client's own port";
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every socket is closed";
}

// --- answers of every kind --------------------------------------------------------------------

std::vector<Reply> Flood() {
    std::vector<Reply> flood;
    for (int i = 0; i < 2000; ++i) {
        flood.push_back({i % 2 ? "192.168.0.2" : "192.168.0.1",
                         std::string(static_cast<std::size_t>(1 + i * 37 % 65000), '\xA5')});
    }
    return flood;
}

TEST_F(UdpLab, FirstNonEmptyAnswerWinsAndNoFloodOverrunsTheWaits) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    // A second device on the router's network.
    ASSERT_EQ(
        lab()
            .Script("exec", {"router", "ip", "addr", "add", "192.168.0.2/24", "dev", kRouterLan})
            .status,
        0);
    struct Case {
        const char* what;
        std::vector<Reply> replies;
        bool answered;
        const char* router;
    };
    const Case discovery[] = {
        {"two answerers: the first wins",
         {{"192.168.0.2", "QR", 0}, {"192.168.0.1", "QR", 100}},
         true,
         "192.168.0.2"},
        {"an empty datagram is no answer, and none is awaited after it",
         {{"192.168.0.1", "", 0}, {"192.168.0.1", "QR", 50}},
         false,
         ""},
        {"a flood of garbage up to 65000 bytes", Flood(), true, "192.168.0.1"},
    };
    for (const Case& c : discovery) {
        SCOPED_TRACE(c.what);
        RouterSide answerer(lab(), kDiscoveryPort, c.replies);
        ASSERT_TRUE(answerer.ready());
        Ipv4Bytes router{};
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(quvo::DiscoverRouter(router, "eth0"), c.answered);
        EXPECT_LT(SecondsSince(start), 5.0);
        if (c.answered) {
            EXPECT_EQ(Text(router), c.router);
        }
        EXPECT_TRUE(answerer.Finish().received);
    }

    // The real simulator answers at once, a second device 300 ms later: the simulator wins.
    ASSERT_TRUE(lab().StartSim({}));
    {
        RouterSide late(lab(), kDiscoveryPort, {{"192.168.0.2", "QR", 300}});
        ASSERT_TRUE(late.ready());
        Ipv4Bytes router{};
        EXPECT_TRUE(quvo::DiscoverRouter(router, "eth0"));
        EXPECT_EQ(Text(router), "192.168.0.1");
    }

    // Any datagram to port 68 is a server's answer, however it looks; an empty one is not.
    const Case probe[] = {
        {"another host's traffic, longer than the buffer",
         {{"192.168.0.2", std::string(4000, 'x'), 0}},
         true,
         ""},
        {"a flood of garbage", Flood(), true, ""},
        {"an empty datagram", {{"192.168.0.2", "", 0}}, false, ""},
    };
    for (const Case& c : probe) {
        SCOPED_TRACE(c.what);
        RouterSide server(lab(), kDhcpServerPort, c.replies, kDhcpClientPort);
        ASSERT_TRUE(server.ready());
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(quvo::ProbeDhcpServer("eth0"), c.answered);
        EXPECT_LT(SecondsSince(start), 6.0);
        EXPECT_TRUE(server.Finish().received);
    }
}

// --- the adapter -----------------------------------------------------------------------------

TEST_F(UdpLab, AdapterNameTheKernelWouldCutIsRefused) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    const std::string longest = "quvo-veth-01234"; // IFNAMSIZ - 1 characters
    ASSERT_EQ(longest.size(), static_cast<std::size_t>(IFNAMSIZ - 1));
    ASSERT_EQ(lab()
                  .Script("exec", {"pc", "ip", "link", "add", longest, "type", "veth", "peer",
                                   "name", "quvo-peer"})
                  .status,
              0);
    struct Case {
        std::string name;
        bool opens;
    };
    // The kernel would take the first 15 characters of the longer name: the new interface.
    const Case cases[] = {{longest, true}, {longest + "9", false}, {"eth0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quvo::CUDPClient client;
        client.SetInterface(c.name);
        EXPECT_EQ(client.Open(kDiscoveryPort), c.opens);
    }
}

// DHCP traffic that reaches the PC on another adapter is no answer: a second adapter (as a
// Wi-Fi card or a container bridge would be) is probed while the router broadcasts to port 68
// on the cable the whole time.
TEST_F(UdpLab, ProbeHearsOnlyTheAdapterItProbes) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"pc", "ip", "link", "add", "quvo-second", "type", "veth",
                                   "peer", "name", "quvo-peer2"},
          std::vector<std::string>{"pc", "ip", "addr", "add", "172.31.0.5/24", "dev",
                                   "quvo-second"},
          std::vector<std::string>{"pc", "ip", "link", "set", "quvo-second", "up"},
          std::vector<std::string>{"pc", "ip", "link", "set", "quvo-peer2", "up"}})
        ASSERT_EQ(lab().Script("exec", step).status, 0);

    for (const auto& [adapter, answered] :
         {std::pair<const char*, bool>{"quvo-second", false}, {"eth0", true}}) {
        SCOPED_TRACE(adapter);
        std::atomic<bool> sending{true};
        std::promise<bool> ready;
        std::future<bool> isReady = ready.get_future();
        std::thread router([&] {
            InNamespace inRouter(lab(), "router");
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            const bool ok =
                inRouter.ok() && InLabNamespace() && fd >= 0 &&
                setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kRouterLan, sizeof kRouterLan - 1) == 0;
            ready.set_value(ok);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(kDhcpClientPort);
            to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
            while (ok && sending) {
                sendto(fd, "offer", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (fd >= 0)
                close(fd);
        });
        ASSERT_TRUE(isReady.get()) << "the router side could not start";
        EXPECT_EQ(quvo::ProbeDhcpServer(adapter), answered);
        sending = false;
        router.join();
    }
}

} // namespace
} // namespace labtest
