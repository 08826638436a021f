// quvo-routersim in a lab: what the wizard relies on from its router, checked over the real
// kernel from the lab's PC namespace.
#include "lab_fixture.h"
#include "router.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace labtest {
namespace {

// Address the lab gives the simulated router on the PC's network; every HTTP request, ping and
// discovery reply in these tests is expected from it.
constexpr char kRouter[] = "192.168.0.1";
// The PC namespace's end of the cable; broadcasts, DHCP probes and the carrier checks all use this
// device.
constexpr char kPcDevice[] = "eth0";
constexpr char kLoginPage[] = "/quvo.htm?rc=&rf=0004";
constexpr char kStatusPage[] = "/quvo.htm?rc=&rf=0020";

using Clock = std::chrono::steady_clock;

// Sends one wizard-style GET to port 80 of the router. An omitted password is the empty one, which
// the simulator accepts when it was started without --password.
HttpResult Get(const std::string& path, const std::string& password = "") {
    return HttpExchange(kRouter, 80, WizardRequest(path, password));
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Returns the text before the first CRLF. A reply without CRLF comes back whole, and an empty
// reply gives "", so a missing reply never matches an expected status.
std::string StatusLine(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

// Elapsed steady-clock time as fractional seconds, so waits can be compared against limits such as
// 3.8.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the router's web server answers again after a restart.
bool WaitForWebServer(double seconds) {
    // Polls every 100 ms and returns on the first exchange that connects; the reply's status is
    // not checked here.
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < seconds) {
        if (HttpExchange(kRouter, 80, WizardRequest("/", ""), 200).connected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// --- discovery ----------------------------------------------------------------------------

class Discovery : public LabTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Discovery, AnsweredFromTheLanAddressButNotAnEmptyDatagram) {
    ASSERT_TRUE(Build({"--pc", GetParam()}));
    const Datagram answer = BroadcastAndWait("QD", 9, kPcDevice, 1000);
    ASSERT_TRUE(answer.received) << "no answer to a PC addressed '" << GetParam() << "'";
    EXPECT_EQ(answer.from, kRouter);
    EXPECT_EQ(answer.fromPort, 9);
    EXPECT_FALSE(answer.payload.empty());

    // The same broadcast with an empty payload must get no answer within a second.
    EXPECT_FALSE(BroadcastAndWait("", 9, kPcDevice, 1000).received);
}

// A fixed address on the router's network, one on another network, and none at all.
INSTANTIATE_TEST_SUITE_P(PcAddressing, Discovery, ::testing::Values("fixed", "foreign", "none"));

// --- web server ---------------------------------------------------------------------------

TEST_F(LabTest, RightPasswordGets200AndEveryOtherGets401) {
    // The PC gets the fixed address, and the simulator is given the password s3cret.
    ASSERT_TRUE(Build({"--pc", "fixed", "--", "--password", "s3cret"}));
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"right password", WizardRequest("/", "s3cret"), "HTTP/1.0 200 OK"},
        {"right password, login page", WizardRequest(kLoginPage, "s3cret"), "HTTP/1.0 200 OK"},
        {"wrong password", WizardRequest("/", "wrong"), "HTTP/1.0 401 Unauthorized"},
        {"empty password", WizardRequest("/", ""), "HTTP/1.0 401 Unauthorized"},
        {"password in other case", WizardRequest("/", "S3CRET"), "HTTP/1.0 401 Unauthorized"},
        {"other user",
         "GET / HTTP/1.0\r\nAuthorization: Basic " + Base64("root:s3cret") + "\r\n\r\n",
         "HTTP/1.0 401 Unauthorized"},
        {"no credentials", "GET / HTTP/1.0\r\nConnection:Close\r\n\r\n",
         "HTTP/1.0 401 Unauthorized"},
    };
    // Each case opens its own connection. SCOPED_TRACE labels any failure with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult reply = HttpExchange(kRouter, 80, c.request);
        ASSERT_TRUE(reply.connected);
        // The router replies HTTP/1.0 and then closes, so the client sees the end of the
        // connection rather than a timeout.
        EXPECT_TRUE(reply.closedByPeer) << "the router closes the connection after its reply";
        EXPECT_EQ(StatusLine(reply.bytes), c.status);
        // For refusals, the whole reply, headers included, is also searched for " 200", so a 401
        // whose body happens to contain " 200" still fails.
        if (!Contains(c.status, "200")) {
            EXPECT_FALSE(Contains(reply.bytes, " 200")) << "a refusal must not read as success";
        }
    }

    // Requests it cannot read get 400: a broken request line, or a head that never ends.
    EXPECT_EQ(StatusLine(HttpExchange(kRouter, 80, "HELLO\r\n\r\n").bytes),
              "HTTP/1.0 400 Bad Request");
    // 9000 bytes of request line with no CRLF at all: the router must give up with 400 rather than
    // wait for the end of the head.
    EXPECT_EQ(StatusLine(HttpExchange(kRouter, 80, "GET /" + std::string(9000, 'a')).bytes),
              "HTTP/1.0 400 Bad Request");

    // Without --password the password is empty.
    ASSERT_TRUE(lab().StartSim({}));
    // Restarted with no simulator arguments, an empty password is the right one and s3cret is now
    // refused.
    EXPECT_EQ(StatusLine(Get("/", "").bytes), "HTTP/1.0 200 OK");
    EXPECT_EQ(StatusLine(Get("/", "s3cret").bytes), "HTTP/1.0 401 Unauthorized");
}

TEST_F(LabTest, LoginPageCarriesTheMarkersOfTheDetectionAndOfTheWanState) {
    // The lab is built without a running simulator; each case starts it with its own arguments.
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // "1,000" is not listed as absent when the detection is undetected, because it is a substring
    // of the expected "-1,000". For the same reason the dynamic case lists "-1,000" as absent.
    const Case cases[] = {
        {{"--detect", "undetected"}, {"-1,000"}, {"2,000", ",0000"}},
        {{"--detect", "pppoe"}, {"2,000"}, {"1,000", ",0000"}},
        {{"--detect", "dynamic"}, {"1,000"}, {"-1,000", "2,000", ",0000"}},
        {{"--detect", "none"}, {}, {"1,000", "2,000", ",0000"}},
        {{"--detect", "pppoe", "--wan", "down"}, {"2,000", ",0000"}, {"1,000"}},
    };
    for (const Case& c : cases) {
        // The label is the detection value, plus the next two arguments when there are more:
        // {"--detect","pppoe","--wan","down"} gives "pppoe --wan down".
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args[3] : ""));
        ASSERT_TRUE(lab().StartSim(c.args));
        const HttpResult reply = Get(kLoginPage);
        // A non-200 login reply stops the case here, before any marker checks.
        ASSERT_EQ(StatusLine(reply.bytes), "HTTP/1.0 200 OK");
        // The wizard searches the whole reply, headers included.
        for (const std::string& marker : c.present) {
            EXPECT_TRUE(Contains(reply.bytes, marker)) << "missing " << marker;
        }
        for (const std::string& marker : c.absent) {
            EXPECT_FALSE(Contains(reply.bytes, marker)) << "unexpected " << marker;
        }
    }
}

TEST_F(LabTest, StatusAndSystemPagesShowTheirValues) {
    // The DNS value contains a comma and a space; the status page must show it exactly as given.
    ASSERT_TRUE(Build(
        {"--pc", "fixed", "--", "--dns", "100.64.1.53, 100.64.1.54", "--channel-mask", "7FF"}));
    std::string value;
    const std::string status = Get(kStatusPage).bytes;
    ASSERT_TRUE(ValueBeforeBr(status, "Gateway=", value)) << status;
    EXPECT_EQ(value, "100.64.0.1");
    ASSERT_TRUE(ValueBeforeBr(status, "Domain Name Server=", value)) << status;
    EXPECT_EQ(value, "100.64.1.53, 100.64.1.54");

    const std::string sysinfo = Get("/sysinfo.htm").bytes;
    // C= is looked for only after "A-String", so an earlier "C=" elsewhere on the page cannot
    // match.
    const std::size_t marker = sysinfo.find("A-String");
    ASSERT_NE(marker, std::string::npos) << sysinfo;
    const std::size_t key = sysinfo.find("C=", marker);
    ASSERT_NE(key, std::string::npos) << sysinfo;
    // The value runs from just after "C=" up to the next ';'. For "C=7FF;", key+2 is the '7' and
    // the length is 3, giving "7FF".
    EXPECT_EQ(sysinfo.substr(key + 2, sysinfo.find(';', key) - key - 2), "7FF");

    ASSERT_TRUE(lab().StartSim({"--wan", "down"}));
    const std::string down = Get(kStatusPage).bytes;
    ASSERT_TRUE(ValueBeforeBr(down, "Gateway=", value)) << down;
    EXPECT_EQ(value, "0.0.0.0");
    ASSERT_TRUE(ValueBeforeBr(down, "Domain Name Server=", value)) << down;
    EXPECT_EQ(value, "0.0.0.0");
}

// --- commands and the restart --------------------------------------------------------------

TEST_F(LabTest, CommandsAreStoredDecodedAndTakeEffectAfterTheSilentRestart) {
    // The WAN starts down and a restart lasts 4 seconds; the assertions below depend on both
    // values.
    ASSERT_TRUE(Build({"--pc", "fixed", "--", "--wan", "down", "--restart-seconds", "4"}));
    // The wizard's static WAN command and its WPA-PSK wireless command; values as typed.
    ASSERT_EQ(StatusLine(Get("/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0000&lf=003F&ai=0"
                             "&WI=100.64.0.9&WN=255.255.255.0&WG=100.64.0.1"
                             "&ID00=100.64.1.53&ID01=100.64.1.54")
                             .bytes),
              "HTTP/1.0 200 OK");
    // Percent escapes use standard URL decoding: %26 is '&', %3D '=', %20 ' ', %25 '%' and %23
    // '#'. The settings check shows that '+' is kept as is, and so is the incomplete escape "%2".
    ASSERT_EQ(StatusLine(Get("/cgi-bin/wlap?RC=@&rf=0010&Xf=1&KM0=x&ZW0=o&rd=quvo"
                             "&ZN=a%26b%3Dc%20d%25&ZC=6&KM%23=00FF&KM4=o&CS=2&KM5=x&PK=pass+word%2")
                             .bytes),
              "HTTP/1.0 200 OK");

    // The settings page lists each stored parameter as "<command> key=value<BR>", with names and
    // values already decoded.
    const std::string stored = Get("/settings.htm").bytes;
    for (const char* line :
         {"prim Wt=0000<BR>", "prim WG=100.64.0.1<BR>", "prim ID01=100.64.1.54<BR>",
          "wlap ZN=a&b=c d%<BR>", "wlap KM#=00FF<BR>", "wlap PK=pass+word%2<BR>"}) {
        EXPECT_TRUE(Contains(stored, line)) << "missing " << line << " in\n" << stored;
    }
    // Stored, not yet in effect: the WAN is still down.
    EXPECT_TRUE(Contains(Get(kLoginPage).bytes, ",0000"));

    // The restart command is answered with 200 before the router goes silent.
    ASSERT_EQ(StatusLine(Get("/cgi-bin/rebo?").bytes), "HTTP/1.0 200 OK");
    const Clock::time_point restart = Clock::now();
    // During the restart all three of discovery, HTTP and ping must go unanswered.
    EXPECT_FALSE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received) << "discovery answered";
    EXPECT_FALSE(HttpExchange(kRouter, 80, WizardRequest("/", ""), 500).connected)
        << "web server answered";
    EXPECT_FALSE(Ping(kRouter, 500)) << "ping answered";

    bool back = false;
    // Probes discovery in 250 ms windows for up to 10 seconds after the restart command.
    while (!back && SecondsSince(restart) < 10) {
        back = BroadcastAndWait("QD", 9, kPcDevice, 250).received;
    }
    ASSERT_TRUE(back) << "the router did not come back";
    // 3.8 rather than 4 leaves 0.2 s of slack for timing between the reply and this clock reading.
    EXPECT_GE(SecondsSince(restart), 3.8) << "the router came back before its restart time";
    EXPECT_TRUE(Ping(kRouter, 1000));
    // Discovery may return before the web server does, so the server gets up to 2 more seconds.
    ASSERT_TRUE(WaitForWebServer(2));

    // A static WAN shows what was typed.
    std::string value;
    const std::string status = Get(kStatusPage).bytes;
    ASSERT_TRUE(ValueBeforeBr(status, "Gateway=", value)) << status;
    EXPECT_EQ(value, "100.64.0.1");
    ASSERT_TRUE(ValueBeforeBr(status, "Domain Name Server=", value)) << status;
    EXPECT_EQ(value, "100.64.1.53, 100.64.1.54");
    // With a static WAN now up, the ",0000" marker on the login page must be gone.
    EXPECT_FALSE(Contains(Get(kLoginPage).bytes, ",0000"));
}

TEST_F(LabTest, RestartBringsTheWanUpOnlyWithAWorkingType) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string command;
        const char* gateway;
    };
    const Case cases[] = {
        {"PPPoE takes the provider's settings",
         {"--wan", "down", "--gateway", "100.64.0.1"},
         "/cgi-bin/prim?rc=@&rf=0008&rd=quvo&lf=0037&ai=0&Wt=0200&IU0=user&IW0=pw&IT0=",
         "100.64.0.1"},
        {"a type that does not work here",
         {"--wan", "up", "--working-types", "static,pppoe"},
         "/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100&lf=0037&ai=0&DF01=x",
         "0.0.0.0"},
        {"an unknown type", {"--wan", "up"}, "/cgi-bin/prim?rc=@&rf=0008&Wt=0999", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // A 1-second restart keeps each case short.
        args.insert(args.end(), {"--restart-seconds", "1"});
        ASSERT_TRUE(lab().StartSim(args));
        ASSERT_EQ(StatusLine(Get(c.command).bytes), "HTTP/1.0 200 OK");
        ASSERT_EQ(StatusLine(Get("/cgi-bin/rebo?").bytes), "HTTP/1.0 200 OK");
        // Without this pause, the web server could be reached before the restart silences it, and
        // the status read would show the state from before the restart.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        ASSERT_TRUE(WaitForWebServer(3));
        std::string value;
        ASSERT_TRUE(ValueBeforeBr(Get(kStatusPage).bytes, "Gateway=", value));
        EXPECT_EQ(value, c.gateway);
        EXPECT_EQ(Contains(Get(kLoginPage).bytes, ",0000"), value == "0.0.0.0");
    }
}

// --- faults --------------------------------------------------------------------------------

TEST_F(LabTest, EachFaultMisbehavesAsNamed) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    // The unfaulted login reply, as the simulator builds it with the lab's options.
    routersim::Options options;
    options.interface = "lan0";
    const std::string fullLogin =
        routersim::Router(options).HandleRequest(WizardRequest(kLoginPage, "")).bytes;
    ASSERT_EQ(StatusLine(fullLogin), "HTTP/1.0 200 OK");

    struct Case {
        std::vector<std::string> args;
        std::function<void()> check;
    };
    // Each case pairs simulator arguments with a check run against that simulator. The [&] lambdas
    // capture fullLogin by reference.
    const Case cases[] = {
        {{"--fault", "no-answer"},
         [] {
             // no-answer silences only the web server: the connect must fail within 700 ms, while
             // discovery still answers.
             EXPECT_FALSE(HttpExchange(kRouter, 80, WizardRequest("/", ""), 700).connected);
             EXPECT_TRUE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received);
         }},
        {{"--fault", "no-discovery"},
         [] {
             EXPECT_FALSE(BroadcastAndWait("QD", 9, kPcDevice, 1000).received);
             EXPECT_EQ(StatusLine(Get("/").bytes), "HTTP/1.0 200 OK");
         }},
        {{"--fault", "cut=20"},
         [&] {
             const HttpResult reply = Get(kLoginPage);
             EXPECT_TRUE(reply.closedByPeer);
             // cut=20 sends exactly the first 20 bytes of the normal reply and then closes.
             EXPECT_EQ(reply.bytes, fullLogin.substr(0, 20));
         }},
        {{"--fault", "cut@login"},
         [&] {
             // cut@login touches only the login page: the root page still ends with its closing
             // HTML tag.
             EXPECT_TRUE(Get("/").bytes.ends_with("</HTML>\n"));
             // Without a number, the cut is at half the reply: a 1000-byte reply would be cut to
             // its first 500 bytes.
             EXPECT_EQ(Get(kLoginPage).bytes, fullLogin.substr(0, fullLogin.size() / 2));
         }},
        {{"--fault", "long"},
         [] {
             const HttpResult reply = Get(kLoginPage);
             EXPECT_TRUE(reply.closedByPeer);
             // long pads the reply to at least 16384 bytes while keeping a 200 status line.
             EXPECT_GE(reply.bytes.size(), 16384u);
             EXPECT_EQ(StatusLine(reply.bytes), "HTTP/1.0 200 OK");
             // The markers stay within what a client with an 8760-byte buffer reads.
             EXPECT_LT(reply.bytes.find("1,000"), 8760u);
             const std::size_t length = reply.bytes.find("Content-Length: ");
             const std::size_t body = reply.bytes.find("\r\n\r\n");
             ASSERT_NE(length, std::string::npos);
             // "Content-Length: " is 16 characters, so stoul reads the number right after it. The
             // body is everything after the 4-byte "\r\n\r\n", so the header must match the padded
             // size.
             EXPECT_EQ(std::stoul(reply.bytes.substr(length + 16)), reply.bytes.size() - body - 4);
         }},
        {{"--fault", "long=9000"},
         [] {
             const std::size_t size = Get("/").bytes.size();
             // long=9000 sets the size of the whole reply, within 10 bytes.
             EXPECT_GE(size, 9000u);
             EXPECT_LT(size, 9010u);
         }},
        {{"--fault", "hold"},
         [] {
             // hold accepts the connection and the request but sends nothing and never closes
             // before the client gives up.
             const HttpResult reply = HttpExchange(kRouter, 80, WizardRequest("/", ""), 1000, 1500);
             EXPECT_TRUE(reply.connected);
             EXPECT_TRUE(reply.bytes.empty());
             EXPECT_FALSE(reply.closedByPeer) << "the connection must stay open";
         }},
        {{"--fault", "hold@login"},
         [] {
             // Other pages are served while the login page's connection is held.
             HttpResult held;
             // The held login request runs on its own thread. The 300 ms sleep lets it reach the
             // router before the root page is asked for.
             std::thread client([&held] {
                 held = HttpExchange(kRouter, 80, WizardRequest(kLoginPage, ""), 1000, 1500);
             });
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             EXPECT_EQ(StatusLine(Get("/").bytes), "HTTP/1.0 200 OK");
             // join waits for the held exchange to give up, so held is complete before it is
             // checked.
             client.join();
             EXPECT_TRUE(held.connected);
             EXPECT_TRUE(held.bytes.empty());
             EXPECT_FALSE(held.closedByPeer);
         }},
        {{"--fault", "garbage"},
         [] {
             const HttpResult reply = Get("/");
             EXPECT_TRUE(reply.closedByPeer);
             // The garbage reply is exactly GarbageBytes(). It does not begin with "HTTP" yet
             // contains " 200", so a client that only searches for " 200" would take it as
             // success.
             EXPECT_EQ(reply.bytes, routersim::GarbageBytes());
             EXPECT_NE(reply.bytes.compare(0, 4, "HTTP"), 0);
             EXPECT_TRUE(Contains(reply.bytes, " 200"));
         }},
        {{"--fault", "refuse"},
         [] { EXPECT_EQ(StatusLine(Get("/", "").bytes), "HTTP/1.0 401 Unauthorized"); }},
        {{"--fault", "refuse@sysinfo"},
         [] {
             // With a target, refuse applies only to /sysinfo.htm; the root page is still served.
             EXPECT_EQ(StatusLine(Get("/").bytes), "HTTP/1.0 200 OK");
             EXPECT_EQ(StatusLine(Get("/sysinfo.htm").bytes), "HTTP/1.0 401 Unauthorized");
         }},
        {{"--fault", "close"},
         [] {
             // close accepts the connection and ends it without sending a byte.
             const HttpResult reply = Get("/");
             EXPECT_TRUE(reply.connected);
             EXPECT_TRUE(reply.closedByPeer);
             EXPECT_TRUE(reply.bytes.empty());
         }},
        {{"--delay", "login=800"},
         [] {
             const HttpResult login = Get(kLoginPage);
             EXPECT_EQ(StatusLine(login.bytes), "HTTP/1.0 200 OK");
             // 790 instead of 800 allows 10 ms of timer slack. The root page must stay under 700
             // ms, which shows the delay applies to the login page only.
             EXPECT_GE(login.ms, 790);
             EXPECT_LT(Get("/").ms, 700);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Each case starts the simulator with that case's arguments only, before its check runs.
        ASSERT_TRUE(lab().StartSim(c.args));
        c.check();
    }
}

// --- hostile faults ------------------------------------------------------------------------

struct RawResult {
    // Set only after connect succeeded and the whole request was sent.
    bool connected = false;
    std::string bytes;     // the first 64 KiB read
    std::size_t total = 0; // every byte read
    // True when recv returned 0, meaning the peer closed its side.
    bool closedByPeer = false;
    int error = 0; // errno of a read that failed
};

// Sends request to the router's web server and reads until the peer closes, a read fails,
// quietMs pass without a byte, or enough(total) is true; then closes the connection.
RawResult RawExchange(const std::string& request, int quietMs,
                      const std::function<bool(std::size_t)>& enough = {}) {
    RawResult result;
    // Every network action here must come from the lab's PC namespace; elsewhere the exchange
    // fails the test and returns an unconnected result.
    if (!InLabNamespace()) {
        ADD_FAILURE() << "refusing to connect outside a lab namespace";
        return result;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    inet_pton(AF_INET, kRouter, &to.sin_addr);
    // SO_SNDTIMEO limits a blocking send, and on Linux also connect, to one second.
    timeval limit{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // A failed connect or a short send returns connected == false with nothing read.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        close(fd);
        return result;
    }
    result.connected = true;
    char buffer[65536];
    pollfd entry{fd, POLLIN, 0};
    // enough is asked before each wait. poll returns 0 once quietMs pass without data, which ends
    // the loop with closedByPeer still false.
    while (!(enough && enough(result.total)) && poll(&entry, 1, quietMs) == 1) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            // A reset from the peer ends here with ECONNRESET recorded.
            result.error = errno;
            break;
        }
        if (n == 0) {
            result.closedByPeer = true;
            break;
        }
        // Stored bytes are capped at 65536 while total keeps counting. With 65000 bytes kept and n
        // = 2000, only 536 are appended. The subtraction cannot underflow, since bytes never
        // exceeds 65536.
        const std::size_t keep = std::min<std::size_t>(n, 65536 - result.bytes.size());
        result.bytes.append(buffer, keep);
        result.total += static_cast<std::size_t>(n);
    }
    close(fd);
    return result;
}

// Broadcasts "QD" from the PC and collects every datagram that comes back until quietMs pass
// without one.
std::vector<std::string> DiscoverAll(int quietMs) {
    std::vector<std::string> got;
    if (!InLabNamespace()) {
        ADD_FAILURE() << "refusing to broadcast outside a lab namespace";
        return got;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // SO_BINDTODEVICE takes the name with its NUL; sizeof kPcDevice is 5 for "eth0". Binding makes
    // the broadcast leave by the PC's cable.
    setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kPcDevice, sizeof kPcDevice);
    const int big = 4 << 20;
    // Room for a whole flood however slowly this thread gets to read (root may exceed the
    // system's limit).
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    EXPECT_EQ(sendto(fd, "QD", 2, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 2);
    // 65536 bytes exceeds the largest UDP payload, so no datagram is truncated.
    std::vector<char> buffer(65536);
    pollfd entry{fd, POLLIN, 0};
    // Collects until quietMs pass with nothing arriving. A zero-length datagram is kept as an
    // empty string, which the flood check looks for.
    while (poll(&entry, 1, quietMs) == 1) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            break;
        }
        got.emplace_back(buffer.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

// The unfaulted reply to any request, built in-process the same way the fault tests expect the
// lab's simulator to build it.
std::string FullReply(const std::string& request) {
    routersim::Options options;
    options.interface = "lan0";
    return routersim::Router(options).HandleRequest(request).bytes;
}

TEST_F(LabTest, FaultForOneRequestMeetsOnlyThatRequest) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    const std::string fullLogin = FullReply(WizardRequest(kLoginPage, ""));
    const std::string garbage(routersim::GarbageBytes());
    struct Case {
        std::vector<std::string> args;
        std::function<void()> check;
    };
    const Case cases[] = {
        {{"--fault", "cut=20@login#2"},
         [&] {
             // The refused first request counts too.
             EXPECT_EQ(StatusLine(Get(kLoginPage, "wrong").bytes), "HTTP/1.0 401 Unauthorized");
             // With #2 the fault meets only the second login request, which is the successful one
             // here, because the refused first request is counted.
             EXPECT_EQ(Get(kLoginPage).bytes, fullLogin.substr(0, 20));
             // The third login request is whole again.
             EXPECT_EQ(Get(kLoginPage).bytes, fullLogin);
         }},
        {{"--fault", "close", "--fault", "garbage@login", "--fault", "cut=20@login#2"},
         [&] {
             // When several faults could apply, the most specific one wins. The untargeted close
             // empties the root reply. Login #1 gets garbage@login rather than close, and login #2
             // gets cut=20@login#2 rather than garbage. Login numbers count login requests only,
             // not the root request before them.
             EXPECT_EQ(Get("/").bytes, "");
             EXPECT_EQ(Get(kLoginPage).bytes, garbage);
             EXPECT_EQ(Get(kLoginPage).bytes, fullLogin.substr(0, 20));
             EXPECT_EQ(Get(kLoginPage).bytes, garbage);
         }},
        {{"--fault", "no-discovery@discovery#2"},
         [] {
             // The fault meets only the second discovery: answered, silent, answered.
             for (bool answered : {true, false, true}) {
                 EXPECT_EQ(BroadcastAndWait("QD", 9, kPcDevice, 700).received, answered);
             }
         }},
        {{"--fault", "garbage@discovery#2", "--fault", "long=3000@discovery#3", "--fault",
          "flood=200@discovery#4"},
         [&] {
             // Discovery #1 is normal, #2 garbage, #3 a 3000-byte reply that still starts "QR", #4
             // the flood, and #5 normal again.
             EXPECT_EQ(DiscoverAll(400), std::vector<std::string>{"QR"});
             EXPECT_EQ(DiscoverAll(400), std::vector<std::string>{garbage});
             const std::vector<std::string> long_ = DiscoverAll(400);
             ASSERT_EQ(long_.size(), 1u);
             EXPECT_EQ(long_[0].size(), 3000u);
             EXPECT_EQ(long_[0].substr(0, 2), "QR");

             const std::vector<std::string> flood = DiscoverAll(400);
             // At least 100 of the 200 datagrams must arrive, which leaves room for loss.
             EXPECT_GE(flood.size(), 100u) << "a flood of 200";
             EXPECT_NE(flood.front(), "QR") << "the answer comes among junk, not first";
             for (const std::string& kind : {std::string("QR"), std::string(), garbage}) {
                 EXPECT_NE(std::find(flood.begin(), flood.end(), kind), flood.end())
                     << "no datagram of " << kind.size() << " bytes";
             }
             EXPECT_TRUE(std::any_of(flood.begin(), flood.end(), [](const std::string& d) {
                 // 1472 is the largest UDP payload that fits a 1500-byte Ethernet frame, so a
                 // larger datagram is oversize.
                 return d.size() > 1472;
             })) << "no oversize datagram";
             EXPECT_EQ(DiscoverAll(400), std::vector<std::string>{"QR"});
         }},
    };
    for (const Case& c : cases) {
        // The trace label joins every argument, each followed by a space.
        std::string what;
        for (const std::string& arg : c.args) {
            what += arg + " ";
        }
        SCOPED_TRACE(what);
        ASSERT_TRUE(lab().StartSim(c.args));
        c.check();
    }
}

TEST_F(LabTest, LingerEndlessAndResetSeenFromARawClient) {
    ASSERT_TRUE(Build({"--pc", "fixed", "--no-routersim"}));
    const std::string rootRequest = WizardRequest("/", "");

    ASSERT_TRUE(lab().StartSim({"--fault", "linger@root"}));
    // With linger, the whole normal reply arrives, but the connection is left open; the read ends
    // after 1 s of quiet, with no error.
    const RawResult linger = RawExchange(rootRequest, 1000);
    EXPECT_EQ(linger.bytes, FullReply(rootRequest)) << "the whole reply, as normal";
    EXPECT_FALSE(linger.closedByPeer) << "the connection must stay open after the reply";
    EXPECT_EQ(linger.error, 0);

    ASSERT_TRUE(lab().StartSim({"--fault", "reset@root"}));
    // reset aborts the connection, so the read fails with ECONNRESET and no bytes arrive.
    const RawResult reset = RawExchange(rootRequest, 2000);
    EXPECT_TRUE(reset.connected);
    EXPECT_EQ(reset.error, ECONNRESET) << std::strerror(reset.error);
    EXPECT_EQ(reset.bytes, "");

    // An endless reply goes on past 1 MiB, and meanwhile another client is served.
    ASSERT_TRUE(lab().StartSim({"--fault", "endless@login"}));
    // Atomic, because the reader thread's stop test reads it while this thread sets it.
    std::atomic<bool> otherServed = false;
    RawResult endless;
    std::thread reader([&] {
        // A new thread starts in the namespace of the thread that made it: the PC's.
        endless = RawExchange(WizardRequest(kLoginPage, ""), 3000, [&](std::size_t total) {
            // Stops once more than 1 MiB has arrived and the other client has been served. 512 MiB
            // is a hard cap in case that never happens.
            return (total > (1u << 20) && otherServed) || total > (512u << 20);
        });
    });
    // Gives the endless reply time to start before the second client connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(StatusLine(Get("/").bytes), "HTTP/1.0 200 OK");
    otherServed = true;
    reader.join();
    EXPECT_GT(endless.total, 1u << 20);
    EXPECT_FALSE(endless.closedByPeer);
    // The head is everything before the blank line. An endless reply must carry no Content-Length.
    const std::string head = endless.bytes.substr(0, endless.bytes.find("\r\n\r\n"));
    EXPECT_EQ(StatusLine(head), "HTTP/1.0 200 OK");
    EXPECT_FALSE(Contains(head, "Content-Length")) << head;
    EXPECT_TRUE(Contains(endless.bytes, "1,000")) << "the page comes before the padding";
    // After the endless client closes its side, the router still serves new requests.
    EXPECT_EQ(StatusLine(Get("/").bytes), "HTTP/1.0 200 OK") << "served after the client left";
}

TEST_F(LabTest, FaultFileSwitchesFaultsAtRunTimeAndKeepsTheRoutersState) {
    // refuse@sysinfo comes from the command line, so it stays through every change of the fault
    // file.
    ASSERT_TRUE(Build({"--pc", "fixed", "--", "--fault", "refuse@sysinfo"}));
    const std::string fullLogin = FullReply(WizardRequest(kLoginPage, ""));
    ASSERT_EQ(StatusLine(Get("/cgi-bin/prim?rc=@&rf=0008&Wt=0100").bytes), "HTTP/1.0 200 OK");
    // This login request counts as login #1 for any fault added later.
    ASSERT_EQ(Get(kLoginPage).bytes, fullLogin);

    // Writing the fault file adds runtime faults. The output lists the command-line fault first,
    // then the new ones in the order given.
    const CommandResult set = lab().Script("fault", {"cut=20@login#2", "close@settings"});
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_TRUE(Contains(set.output, "faults: refuse@sysinfo, cut=20@login#2, close@settings"))
        << set.output;
    // Counting began with the request before the faults were added, so this is login #2 and is
    // cut.
    EXPECT_EQ(Get(kLoginPage).bytes, fullLogin.substr(0, 20)) << "counted since the start";
    EXPECT_EQ(Get("/settings.htm").bytes, "");

    // "explode" is not a known fault, so the whole file is rejected, valid "hold" included, and
    // the status is nonzero.
    const CommandResult bad = lab().Script("fault", {"hold", "explode@login"});
    EXPECT_NE(bad.status, 0) << bad.output;
    EXPECT_TRUE(Contains(bad.output, "explode")) << bad.output;
    EXPECT_EQ(Get("/settings.htm").bytes, "") << "a rejected file keeps the faults as they were";

    ASSERT_EQ(lab().Script("fault", {"no-answer"}).status, 0);
    EXPECT_FALSE(HttpExchange(kRouter, 80, WizardRequest("/", ""), 700).connected);

    // Writing the file with no faults drops every runtime fault, leaving only the command-line
    // one.
    const CommandResult clear = lab().Script("fault");
    ASSERT_EQ(clear.status, 0) << clear.output;
    EXPECT_TRUE(Contains(clear.output, "faults: refuse@sysinfo\n")) << clear.output;
    EXPECT_TRUE(Contains(Get("/settings.htm").bytes, "prim Wt=0100<BR>"))
        << "the stored command survives the fault changes";
    EXPECT_EQ(StatusLine(Get("/sysinfo.htm").bytes), "HTTP/1.0 401 Unauthorized")
        << "the command-line fault stays";
}

// True while the PC's end of the cable has its carrier.
bool Carrier() {
    // IFF_RUNNING from SIOCGIFFLAGS reflects carrier; any socket serves as the ioctl handle.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // snprintf truncates to fit and always NUL-terminates the interface name.
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", kPcDevice);
    const bool running =
        ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
    close(fd);
    return running;
}

// Waits up to seconds for the PC's carrier to become on (or off). The kernel reports a change
// of a veth peer's carrier in batches, up to a second or so late.
bool WaitForCarrier(bool on, double seconds) {
    const Clock::time_point start = Clock::now();
    // Polls every 20 ms. The carrier is checked before the deadline, so a state already reached
    // returns true at once.
    while (Carrier() != on) {
        if (SecondsSince(start) > seconds) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    // The extra parentheses keep this from parsing as a function declaration. A missing file gives
    // "".
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The state letter of a process ('T': stopped), from /proc.
char ProcessState(const std::string& pidFile) {
    std::ifstream in(pidFile);
    std::string pid;
    in >> pid;
    // A missing or unreadable pid file leaves pid empty, and the stat file then fails to open.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name in parentheses may itself contain ") ", so the last one is used. "42 (name)
    // T 1 ..." yields 'T'. If nothing was read, '?' is returned.
    const std::size_t paren = text.rfind(") ");
    return paren == std::string::npos ? '?' : text[paren + 2];
}

// Waits up to a second for the process to be stopped (or not): a signal acts a moment late.
bool WaitForStopped(const std::string& pidFile, bool stopped) {
    // 50 tries 20 ms apart make about one second.
    for (int i = 0; i < 50; ++i) {
        if ((ProcessState(pidFile) == 'T') == stopped) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(LabTest, RestartThatDropsTheLinkTakesCarrierAndDhcpAwayUntilItEnds) {
    // After "--", the restart lasts 4 s. The lab runs a DHCP server and drops the cable during a
    // restart.
    ASSERT_TRUE(Build({"--pc", "fixed", "--dhcp-server", "--restart-drops-link", "--",
                       "--restart-seconds", "4"}));
    // The DHCP server's pid file is kept in the lab's state directory.
    const std::string dhcpPid = lab().Info("state") + "/dhcp.pid";
    ASSERT_TRUE(Carrier());
    ASSERT_TRUE(DhcpProbeAnswered(kPcDevice, 2000));

    const HttpResult restart = Get("/cgi-bin/rebo?");
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(StatusLine(restart.bytes), "HTTP/1.0 200 OK");
    // The reply must be complete and closed before the cable is taken away.
    EXPECT_TRUE(restart.closedByPeer) << "the reply ends before the cable goes";
    ASSERT_TRUE(WaitForCarrier(false, 3)) << "the PC kept its carrier";
    // During the restart the DHCP server is stopped ('T') rather than killed, so the same pid
    // serves afterwards.
    EXPECT_TRUE(WaitForStopped(dhcpPid, true)) << "the DHCP server runs on during the restart";
    EXPECT_FALSE(DhcpProbeAnswered(kPcDevice, 1000));

    ASSERT_TRUE(WaitForCarrier(true, 6)) << "the carrier did not come back";
    // 3.8 rather than 4 allows for the carrier reporting delay and clock slack.
    EXPECT_GE(SecondsSince(start), 3.8) << "the cable came back before the restart ended";
    EXPECT_TRUE(WaitForStopped(dhcpPid, false)) << "the DHCP server stays stopped";
    // The kernel may drop the first packets of a link just up (until its queue is active).
    bool discovered = false;
    // Up to 12 windows of 250 ms, about 3 seconds, while the new link settles.
    for (int i = 0; i < 12 && !discovered; ++i) {
        discovered = BroadcastAndWait("QD", 9, kPcDevice, 250).received;
    }
    EXPECT_TRUE(discovered) << "discovery is back";
    EXPECT_TRUE(WaitForWebServer(3)) << "the web server is back";
    // A second probe covers a first one lost just after the link came up.
    EXPECT_TRUE(DhcpProbeAnswered(kPcDevice, 2000) || DhcpProbeAnswered(kPcDevice, 2000))
        << "the DHCP server is back";

    // A simulator stopped in the middle of such a restart gives both back.
    ASSERT_EQ(StatusLine(Get("/cgi-bin/rebo?").bytes), "HTTP/1.0 200 OK");
    // On failure, shows what the simulator wrote, to explain why the cable did not go.
    ASSERT_TRUE(WaitForCarrier(false, 3)) << ReadText(lab().Info("state") + "/routersim.out");
    const CommandResult stop = lab().Script("sim", {"stop"});
    EXPECT_EQ(stop.status, 0) << stop.output;
    // Stopping the simulator mid-restart must bring the carrier back and resume the DHCP server.
    EXPECT_TRUE(WaitForCarrier(true, 3)) << "the cable stays away after the simulator ended";
    EXPECT_TRUE(WaitForStopped(dhcpPid, false)) << "the DHCP server stays stopped";
}

// --- the request log and the end ------------------------------------------------------------

TEST_F(LabTest, RequestLogHoldsEveryRequestByteForByteWithItsArrivalTime) {
    ASSERT_TRUE(Build({"--pc", "fixed"}));
    // The request carries escaped and raw non-ASCII bytes, and Basic credentials of user admin
    // with an empty password, to check the log records bytes exactly.
    const std::string request = "GET /quvo.htm?rc=&rf=0004&v=a%20b\xe9\x01 HTTP/1.0\r\n"
                                "Authorization: Basic " +
                                Base64("admin:") + "\r\nConnection:Close\r\n\r\n";
    const double before = WallSeconds();
    const HttpResult whole = HttpExchange(kRouter, 80, request);
    const double after = WallSeconds();
    ASSERT_EQ(StatusLine(whole.bytes), "HTTP/1.0 200 OK");

    // The same request in two pieces 300 ms apart is one record, timed by its first byte.
    const double splitStart = WallSeconds();
    // The record for this request must be timed within 0.25 s of the start, which is before the
    // second piece arrives at 300 ms.
    const HttpResult split = HttpExchange(kRouter, 80, request, 1000, 3000, 10, 300);
    ASSERT_EQ(StatusLine(split.bytes), "HTTP/1.0 200 OK");

    // Five bytes including a NUL and 0xFF. The length is explicit so the NUL is kept.
    const std::string binary("\x00\x01\xff\r\n", 5);
    ASSERT_TRUE(SendDatagram("QD", "255.255.255.255", 9, kPcDevice));
    ASSERT_TRUE(SendDatagram(binary, kRouter, 9, kPcDevice));

    std::vector<LogRecord> records;
    // Rereads the log every 20 ms for up to a second until all four records are there.
    for (int i = 0; i < 50 && records.size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(ReadRequestLog(lab().RequestLogPath(), records));
    }
    // Exactly four: two HTTP exchanges and two datagrams, in the order they were sent.
    ASSERT_EQ(records.size(), 4u);

    EXPECT_EQ(records[0].kind, "http");
    EXPECT_EQ(records[0].address, "192.168.0.100");
    EXPECT_EQ(records[0].port, whole.localPort);
    EXPECT_EQ(records[0].bytes, request);
    // 10 ms of slack on each side of the wall-clock window around the exchange.
    EXPECT_GE(records[0].time, before - 0.01);
    EXPECT_LE(records[0].time, after + 0.01);

    EXPECT_EQ(records[1].port, split.localPort);
    EXPECT_EQ(records[1].bytes, request);
    EXPECT_GE(records[1].time, splitStart - 0.01);
    EXPECT_LT(records[1].time, splitStart + 0.25);

    EXPECT_EQ(records[2].kind, "udp");
    EXPECT_EQ(records[2].address, "192.168.0.100");
    EXPECT_EQ(records[2].bytes, "QD");
    // The binary datagram sent straight to the router is logged unchanged, NUL and CR LF included.
    EXPECT_EQ(records[3].bytes, binary);
}

TEST_F(LabTest, SigtermDuringARestartEndsWithExitZeroAndPingsRestored) {
    // A 60-second restart makes sure the simulator is still mid-restart when it is stopped.
    ASSERT_TRUE(Build({"--pc", "fixed", "--", "--restart-seconds", "60"}));
    ASSERT_EQ(StatusLine(Get("/cgi-bin/rebo?").bytes), "HTTP/1.0 200 OK");
    // Pings go unanswered during the restart.
    EXPECT_FALSE(Ping(kRouter, 500));

    const CommandResult stop = lab().Script("sim", {"stop"});
    EXPECT_EQ(stop.status, 0) << stop.output;
    // The stop script reports the simulator's exit status; it must be 0 even though a restart was
    // under way.
    EXPECT_TRUE(Contains(stop.output, "routersim exit status 0")) << stop.output;
    // Ending the simulator must also restore the router's answers to ping.
    EXPECT_TRUE(Ping(kRouter, 1000))
        << "the router's pings stay silenced after the simulator ended";
}

} // namespace
} // namespace labtest
