// THTTPCThread against the real quvo-routersim, from the lab's PC namespace: the bytes the
// router receives, accepted and refused requests, ports, names, broken and hostile replies,
// Stop on a blocked worker, a reply longer than the buffer, and the connection test.
#include "base/WaitPumping.h"
#include "lab_fixture.h"
#include "net/HTTPCTrd.h"
#include "process_usage.h"

#include <QTimer>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace labtest {
namespace {

using httptest::CurrentUsage;
using httptest::MsUntilBackTo;
using httptest::Usage;
using quvo::ReplyBuffer;
using quvo::THTTPCThread;
using quvo::WaitPumping;

constexpr char kRouterUrl[] = "http://192.168.0.1";
constexpr char kPcAddress[] = "192.168.0.100";
// A stopped worker ends at once; this only has to tell "at once" from "never" or "after a
// connect time-out", with room for slow sanitizer builds.
constexpr int kEndsAtOnceMs = 1000;

struct Outcome {
    // reply is filled only for a request that succeeded.
    bool succeeded = false;
    std::string reply;
};

// One request the way the wizard runs it: fresh object, fixed wait, verdict, copy, Stop.
Outcome Request(const std::string& url, const std::string& password, std::uint32_t waitMs = 1000,
                const char* user = "admin") {
    Outcome outcome;
    // Resume starts the worker before StartGet hands it the request. The fixed wait keeps this
    // thread's events flowing whatever the worker does, and Succeeded is read only after it.
    THTTPCThread* request = THTTPCThread::Create();
    EXPECT_TRUE(request->Resume());
    request->StartGet(url.c_str(), user, password.c_str());
    WaitPumping(waitMs);
    outcome.succeeded = request->Succeeded();
    if (outcome.succeeded) {
        // CopyReply fills the buffer and the count, and reply[count] must be the terminator, so
        // count excludes it and the buffer keeps room for it. Assigning with count keeps every
        // byte.
        ReplyBuffer reply;
        std::uint16_t count = 0;
        request->CopyReply(reply, count);
        EXPECT_EQ(reply[count], '\0');
        outcome.reply.assign(reply.data(), count);
    }
    // Stop is the last call on the object; the pointer is not used afterwards.
    request->Stop();
    return outcome;
}

class HttpLab : public LabTest {
protected:
    bool BuildFixed(const std::vector<std::string>& simArgs = {}) {
        // Lab arguments go before "--" and the simulator's after it.
        std::vector<std::string> args = {"--pc", "fixed", "--"};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        if (!Build(args)) {
            return false;
        }
        // The baseline is taken once the lab is built, so the lab's own threads and descriptors do
        // not count as left over.
        baseline_ = httptest::Baseline();
        return true;
    }

    std::vector<LogRecord> Log() const {
        // Reads the whole request log afresh on every call.
        std::vector<LogRecord> records;
        ReadRequestLog(lab().RequestLogPath(), records);
        return records;
    }

    // Waits until the simulator has logged `count` records.
    bool WaitForLog(std::size_t count, int limitMs = 3000) const {
        // Polls every 20 ms; a log at least as long as asked for is enough.
        for (int waited = 0; waited < limitMs; waited += 20) {
            if (Log().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void ExpectNothingLeft() const {
        // MsUntilBackTo is negative when thread and descriptor counts do not return to the
        // baseline within kEndsAtOnceMs.
        EXPECT_GE(MsUntilBackTo(baseline_, kEndsAtOnceMs), 0)
            << "threads or descriptors left: now " << CurrentUsage().threads << " threads, "
            << CurrentUsage().descriptors << " descriptors; before " << baseline_.threads << " and "
            << baseline_.descriptors;
    }

    Usage baseline_;
};

std::string ExpectedRequest(const std::string& path, const std::string& base64) {
    // The exact head the wizard sends: HTTP/1.0, Basic credentials, and Connection:Close with no
    // space after the colon.
    return "GET " + path + " HTTP/1.0\r\nAuthorization: Basic " + base64 +
           "\r\nConnection:Close\r\n\r\n";
}

// True when the calling thread's namespace has a TCP connection attempt under way to
// 192.168.0.1:80 (state SYN_SENT).
bool ConnectPending() {
    // The table belongs to the calling thread's network namespace. Each row holds slot, local
    // address, remote address and state in the kernel's hex form; the header row never matches,
    // and only IPv4 connections are listed.
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote == "0100A8C0:0050" && state == "02") {
            return true;
        }
    }
    return false;
}

// Runs body on a thread that resolves names with the lab's DNS server: a private mount
// namespace in which the lab's resolv.conf stands for /etc/resolv.conf. The thread and the
// workers it starts inherit the lab namespace of the calling thread.
void WithLabResolver(const Lab& lab, const std::function<void()>& body) {
    // The lambda captures lab and body by reference, which holds because the thread is joined
    // before returning. unshare gives this thread alone a new mount namespace, and making "/"
    // recursively private keeps the bind mount from reaching the host's mounts.
    std::thread([&] {
        const std::string labResolvConf = "/etc/netns/" + lab.Namespace("pc") + "/resolv.conf";
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(labResolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            ADD_FAILURE() << "could not give the thread the lab's resolv.conf: "
                          << std::strerror(errno);
            return;
        }
        // An ASSERT here ends only the lambda; the failure still marks the test.
        ASSERT_TRUE(InLabNamespace());
        body();
    }).join();
}

// --- requests and what the router receives ------------------------------------------------

TEST_F(HttpLab, SendsExactlyTheWizardsBytesAndTellsAcceptedFromRefused) {
    // Only "s3cret" is accepted. The cases cover an upper-case scheme and a URL with no path, sent
    // as "/". They also cover colons in the query, which must not be read as a port, and a
    // password with bytes above 0x7F, which must still be sent and refused.
    ASSERT_TRUE(BuildFixed({"--password", "s3cret"}));
    const struct {
        const char* url;
        const char* password;
        const char* path;
        const char* base64;
        bool accepted;
    } cases[] = {
        {"http://192.168.0.1", "s3cret", "/", "YWRtaW46czNjcmV0", true},
        {"HTTP://192.168.0.1/quvo.htm?rc=&rf=0004", "s3cret", "/quvo.htm?rc=&rf=0004",
         "YWRtaW46czNjcmV0", true},
        // A colon in the query: port 80, and the query sent as it stands.
        {"http://192.168.0.1/cgi-bin/prim?rc=@&WG=1:2&Tm=12:00", "s3cret",
         "/cgi-bin/prim?rc=@&WG=1:2&Tm=12:00", "YWRtaW46czNjcmV0", true},
        {"http://192.168.0.1/", "wrong", "/", "YWRtaW46d3Jvbmc=", false},
        {"http://192.168.0.1/", "", "/", "YWRtaW46", false},
        {"http://192.168.0.1/", "p\xe4\xff", "/", "YWRtaW46cOT/", false},
    };
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(" with password ") + c.password);
        const Outcome outcome = Request(c.url, c.password);
        EXPECT_EQ(outcome.succeeded, c.accepted);
        const std::vector<LogRecord> log = Log();
        // Every request, refused or not, adds exactly one record holding the exact bytes sent.
        ASSERT_EQ(log.size(), ++logged);
        EXPECT_EQ(log.back().kind, "http");
        EXPECT_EQ(log.back().address, kPcAddress);
        EXPECT_EQ(log.back().bytes, ExpectedRequest(c.path, c.base64));
        if (c.accepted) {
            // The copy is the whole reply, byte for byte, as another client receives it.
            const HttpResult direct =
                HttpExchange("192.168.0.1", 80, ExpectedRequest(c.path, c.base64));
            ++logged;
            EXPECT_EQ(outcome.reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << outcome.reply;
            EXPECT_EQ(outcome.reply, direct.bytes);
        }
    }
    ExpectNothingLeft();
}

TEST_F(HttpLab, ConnectsToThePortTheUrlNames) {
    // 70000 and -61072 would wrap to 4464 if the port were only cut to 16 bits.
    ASSERT_TRUE(BuildFixed({"--http-port", "4464"}));
    const struct {
        const char* url;
        bool reached;
    } cases[] = {
        {"http://192.168.0.1:4464/sysinfo.htm", true},
        {"http://192.168.0.1: +4464/sysinfo.htm", true},
        {"http://192.168.0.1/sysinfo.htm", false},
        {"http://192.168.0.1:80/sysinfo.htm", false},
        {"http://192.168.0.1:70000/sysinfo.htm", false},
        {"http://192.168.0.1:-61072/sysinfo.htm", false},
    };
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Request(c.url, "").succeeded, c.reached);
        const std::vector<LogRecord> log = Log();
        if (c.reached) {
            ASSERT_EQ(log.size(), ++logged);
            EXPECT_EQ(log.back().bytes, ExpectedRequest("/sysinfo.htm", "YWRtaW46"));
        } else {
            // A URL that does not reach the simulator must leave the log as it was.
            EXPECT_EQ(log.size(), logged) << "the request reached the router";
        }
    }
    ExpectNothingLeft();
}

TEST_F(HttpLab, ResolvesHostNamesAndFailsOnUnknownOnesWithoutConnecting) {
    ASSERT_TRUE(BuildFixed());
    WithLabResolver(lab(), [&] {
        EXPECT_TRUE(Request("http://router.quvo.lab/quvo.htm?rc=&rf=0004", "").succeeded);
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log().back().bytes, ExpectedRequest("/quvo.htm?rc=&rf=0004", "YWRtaW46"));

        // The unknown name must fail at resolution, so no record may appear.
        EXPECT_FALSE(Request("http://no-such-router.quvo.lab/", "").succeeded);
        EXPECT_EQ(Log().size(), 1u) << "an unknown name reached the router";
    });
    ExpectNothingLeft();
}

TEST_F(HttpLab, RefusesWhatDoesNotFitItsFieldsWithoutSending) {
    const std::string password30(30, 'p');
    ASSERT_TRUE(BuildFixed({"--password", password30}));
    const std::string page = std::string(kRouterUrl) + "/quvo.htm?rc=&rf=0004&x=";
    // kUrlField counts the terminator, so the longest URL that fits has kUrlField - 1 characters;
    // the page prefix is padded with 'a' to that length. Credentials count as user, colon and
    // password: "admin:" plus 30 is 36 and fits, 37 does not, and "administrator:" plus 30 is 44.
    const std::string longest = page + std::string(quvo::kUrlField - 1 - page.size(), 'a');
    const struct {
        const char* what;
        std::string url;
        const char* user;
        std::string password;
        bool sent;
    } cases[] = {
        {"URL of the longest length", longest, "admin", password30, true},
        {"URL one character longer", longest + "a", "admin", password30, false},
        {"credentials of 36 characters", kRouterUrl, "admin", password30, true},
        {"credentials of 37 characters", kRouterUrl, "admin", password30 + "p", false},
        {"a longer user name", kRouterUrl, "administrator", password30, false},
    };
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Request(c.url, c.password, 1000, c.user).succeeded, c.sent);
        // A refused request sends nothing, so the log grows only for the cases that fit.
        EXPECT_EQ(Log().size(), c.sent ? ++logged : logged);
    }
    ExpectNothingLeft();
}

// --- broken and hostile replies -----------------------------------------------------------

TEST_F(HttpLab, BrokenRepliesEndInAFailedRequestWithinTheWait) {
    ASSERT_TRUE(BuildFixed());
    const struct {
        const char* what;
        std::vector<std::string> simArgs;
        bool succeeded;
    } cases[] = {
        {"a sound reply", {}, true},
        {"closed without data", {"--fault", "close"}, false},
        {"garbage instead of HTTP (with \" 200\" in it)", {"--fault", "garbage"}, false},
        {"held open without a reply", {"--fault", "hold"}, false},
        {"the reply cut before its status", {"--fault", "cut=11"}, false},
        {"a refused password", {"--fault", "refuse"}, false},
        {"a reply after the wait", {"--delay", "*=1500"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // StartSim starts the simulator anew with each case's arguments, and each case expects
        // exactly one record, so every start begins a fresh log. Request waits 1000 ms, so a 1500
        // ms delay answers after the verdict, and the 1500 ms bound checks the caller was not kept
        // longer.
        ASSERT_TRUE(lab().StartSim(c.simArgs));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Request(std::string(kRouterUrl) + "/", "").succeeded, c.succeeded);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
            << "the caller's wait was not kept";
        EXPECT_EQ(Log().size(), 1u) << "the request did not reach the router";
        ExpectNothingLeft();
    }
}

TEST_F(HttpLab, StopEndsAWorkerBlockedInReceiveAtOnce) {
    ASSERT_TRUE(BuildFixed({"--fault", "hold"}));
    THTTPCThread* request = THTTPCThread::Create();
    ASSERT_TRUE(request->Resume());
    request->StartGet("http://192.168.0.1/", "admin", "");
    ASSERT_TRUE(WaitForLog(1)) << "the request never reached the router";
    WaitPumping(300);
    EXPECT_FALSE(request->Succeeded());
    // One thread above the baseline is the worker still waiting for its reply; Stop must bring the
    // count back within kEndsAtOnceMs.
    EXPECT_EQ(CurrentUsage().threads, baseline_.threads + 1);
    request->Stop();
    ExpectNothingLeft();
}

TEST_F(HttpLab, StopEndsAWorkerBlockedInConnectAtOnce) {
    // The router's web server drops every connection attempt: connect waits for an answer.
    ASSERT_TRUE(BuildFixed({"--fault", "no-answer"}));
    THTTPCThread* request = THTTPCThread::Create();
    ASSERT_TRUE(request->Resume());
    request->StartGet("http://192.168.0.1/", "admin", "");
    bool pending = false;
    // Polls every 10 ms for up to 2 s until the worker's attempt shows in the table of this
    // thread's namespace, which the worker shares.
    for (int waited = 0; waited < 2000 && !pending; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pending = ConnectPending();
    }
    ASSERT_TRUE(pending) << "the worker never began to connect";
    WaitPumping(500);
    // Still pending after 500 ms: the worker is blocked in connect rather than failed.
    EXPECT_TRUE(ConnectPending());
    EXPECT_FALSE(request->Succeeded());
    request->Stop();
    ExpectNothingLeft();
    EXPECT_FALSE(ConnectPending()) << "the attempt outlived its worker";
}

TEST_F(HttpLab, AReplyLongerThanTheBufferFailsAndOneThatFitsIsKeptWhole) {
    ASSERT_TRUE(BuildFixed());
    // The simulator pads a reply to at least N bytes; find the N that gives exactly `size`.
    auto simWithReplyOf = [&](std::size_t size) {
        // A padding of n gives at least n bytes, so the exact size is searched from size - 3 up to
        // size. Each try restarts the simulator and measures the reply through a direct exchange.
        for (std::size_t n = size - 3; n <= size; ++n) {
            lab().StartSim({"--fault", "long=" + std::to_string(n) + "@root"});
            if (HttpExchange("192.168.0.1", 80, WizardRequest("/", "")).bytes.size() == size) {
                return true;
            }
        }
        ADD_FAILURE() << "no padding gives a reply of " << size << " bytes";
        return false;
    };
    // One byte of the buffer is kept for the terminator CopyReply writes, so kRoom is the longest
    // reply that fits.
    constexpr std::size_t kRoom = quvo::kReplyBuffer - 1;

    ASSERT_TRUE(simWithReplyOf(kRoom));
    const Outcome fits = Request(std::string(kRouterUrl) + "/", "");
    EXPECT_TRUE(fits.succeeded);
    EXPECT_EQ(fits.reply.size(), kRoom);
    EXPECT_EQ(fits.reply.substr(fits.reply.size() - 5), " -->\n") << "the end of the reply";

    ASSERT_TRUE(simWithReplyOf(kRoom + 1));
    // One byte more must fail outright rather than come back cut short.
    EXPECT_FALSE(Request(std::string(kRouterUrl) + "/", "").succeeded);

    ASSERT_TRUE(lab().StartSim({"--fault", "long"})); // 16384 bytes
    EXPECT_FALSE(Request(std::string(kRouterUrl) + "/", "").succeeded);
    ExpectNothingLeft();
}

// --- the connection test ------------------------------------------------------------------

TEST_F(HttpLab, TryConnectOpensAConnectionUntilStopAndSendsNothing) {
    ASSERT_TRUE(BuildFixed());
    // TryConnect reports whether a TCP connection opened. It should open to the router and to the
    // lab proxy, but not to a refused port and not for a scheme other than http.
    const struct {
        const char* url;
        bool connects;
    } cases[] = {
        {"http://192.168.0.1", true},
        {"http://100.64.1.80:8080", true}, // the lab's HTTP proxy, behind the router
        {"http://192.168.0.1:81", false},  // refused
        {"ftp://192.168.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        THTTPCThread* probe = THTTPCThread::Create();
        ASSERT_TRUE(probe->Resume());
        EXPECT_EQ(probe->TryConnect(c.url), c.connects);
        probe->Stop();
        ExpectNothingLeft();
    }

    // The router sees one connection, open until Stop, on which nothing was sent.
    ASSERT_TRUE(lab().StartSim({}));
    THTTPCThread* probe = THTTPCThread::Create();
    ASSERT_TRUE(probe->Resume());
    ASSERT_TRUE(probe->TryConnect(kRouterUrl));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Log().empty()) << "the connection closed before Stop";
    probe->Stop();
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Log().front().bytes, "");
    EXPECT_EQ(Log().front().address, kPcAddress);
    ExpectNothingLeft();
}

TEST_F(HttpLab, TryConnectKeepsEventsFlowingAndAStopFromAnEventEndsIt) {
    ASSERT_TRUE(BuildFixed({"--fault", "no-answer"}));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Stop comes from a timer event 400 ms in while TryConnect blocks, and the call must return
    // within kEndsAtOnceMs of it. The 20 ms ticker could fire about 20 times in those 400 ms, and
    // at least 10 must have run.
    ticker.start(20);

    THTTPCThread* probe = THTTPCThread::Create();
    ASSERT_TRUE(probe->Resume());
    QTimer::singleShot(400, [probe] { probe->Stop(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe->TryConnect(kRouterUrl)); // the object is gone after this
    const auto passed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(passed, std::chrono::milliseconds(400));
    EXPECT_LT(passed, std::chrono::milliseconds(400 + kEndsAtOnceMs));
    EXPECT_GE(ticks, 10) << "events were not processed while connecting";
    ExpectNothingLeft();
}

TEST_F(HttpLab, TryConnectGivesUpOnASilentHostAfterAboutTwentyOneSeconds) {
    ASSERT_TRUE(BuildFixed({"--fault", "no-answer"}));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // With no Stop, TryConnect must give up by itself, no sooner than kConnectLimitMs and less
    // than 3 s after it. At 100 ms per tick, 150 ticks show events ran through at least 15 s of
    // the wait.
    ticker.start(100);

    THTTPCThread* probe = THTTPCThread::Create();
    ASSERT_TRUE(probe->Resume());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe->TryConnect(kRouterUrl));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, quvo::kConnectLimitMs / 1000.0);
    EXPECT_LT(seconds, quvo::kConnectLimitMs / 1000.0 + 3);
    EXPECT_GE(ticks, 150) << "the window would have frozen while connecting";
    // TryConnect returned by itself here, so the object still gets its Stop.
    probe->Stop();
    ExpectNothingLeft();
}

// Gives the calling thread the lab PC's resolv.conf until it goes out of scope.
class LabResolverOnThisThread {
public:
    explicit LabResolverOnThisThread(const Lab& lab) {
        const std::string labResolvConf = "/etc/netns/" + lab.Namespace("pc") + "/resolv.conf";
        // The thread's current mount namespace is opened first so the destructor can return to it.
        // The steps run in order and stop at the first failure, leaving ok_ false.
        saved_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        ok_ = saved_ >= 0 && unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount(labResolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~LabResolverOnThisThread() {
        // Restores the saved namespace whenever it was opened, even if a later step failed.
        if (saved_ >= 0) {
            setns(saved_, CLONE_NEWNS);
            close(saved_);
        }
    }
    // Copying is deleted because two owners would restore and close the same descriptor twice.
    LabResolverOnThisThread(const LabResolverOnThisThread&) = delete;
    LabResolverOnThisThread& operator=(const LabResolverOnThisThread&) = delete;
    bool ok() const { return ok_; }

private:
    // Stays -1 when the original namespace could not be opened; there is then nothing to restore.
    int saved_ = -1;
    bool ok_ = false;
};

// A proxy given by name, with a DNS server that drops every query: the name is resolved while
// the window's events keep flowing, and a Stop from one of them ends the wait at once.
TEST_F(HttpLab, TryConnectKeepsEventsFlowingWhileADeadDnsServerHoldsTheName) {
    ASSERT_TRUE(BuildFixed());
    // The blackhole route makes the router discard whatever is sent to that host, so DNS queries
    // get no answer.
    ASSERT_EQ(
        lab().Script("exec", {"router", "ip", "route", "add", "blackhole", "100.64.1.53/32"}).status,
        0);
    // The namespace is swapped on this thread rather than a separate one, because the ticker and
    // the single-shot Stop run from this thread's events while TryConnect waits here.
    LabResolverOnThisThread resolver(lab());
    // errno comes from whichever step failed.
    ASSERT_TRUE(resolver.ok()) << std::strerror(errno);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    THTTPCThread* probe = THTTPCThread::Create();
    ASSERT_TRUE(probe->Resume());
    QTimer::singleShot(1500, [probe] { probe->Stop(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probe->TryConnect("http://proxy.quvo.lab:8080")); // the object is gone after this
    const auto passed = std::chrono::steady_clock::now() - start;
    // Stop at 1500 ms must end the name lookup within kEndsAtOnceMs. At least 40 of the roughly 75
    // possible ticks show events kept running.
    EXPECT_GE(passed, std::chrono::milliseconds(1500));
    EXPECT_LT(passed, std::chrono::milliseconds(1500 + kEndsAtOnceMs));
    EXPECT_GE(ticks, 40) << "events were not processed while the name resolved";
    EXPECT_TRUE(Log().empty());
}

} // namespace
} // namespace labtest
