// quvo-routersim's pure pieces (query decoding, request parsing, the page table, the command
// line, the log format) and its process behaviour on loopback: --help, bad options, signals.
#include "cgi.h"
#include "http.h"
#include "options.h"
#include "pages.h"
#include "request_log.h"
#include "router.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace routersim {
namespace {

// Each pair is an input and its decoded form. A '%' not followed by two hex digits is kept as it
// stands, and decoding resumes at the next character, so "%%41" keeps the first '%' and then turns
// "%41" into 'A'. Hex digits of either case decode. '+' stays a plus, not a space. "%00" yields a
// real NUL, which is why that expected string is built with an explicit length of 3.
TEST(PercentDecode, DecodesHexPairsAndKeepsEverythingElse) {
    const std::pair<const char*, std::string> cases[] = {
        {"a%26b%3Dc%20d%25", "a&b=c d%"},
        {"KM%23", "KM#"},
        {"%41%4a%4A", "AJJ"},
        {"%e9%00x", std::string("\xe9\0x", 3)},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%", "%zz%"},
        {"%%41", "%A"},
        {"a+b", "a+b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(PercentDecode(in), out) << in;
    }
}

TEST(ParseQuery, SplitsAtAmpersandsAndTheFirstEqualsSign) {
    // The query is split before any decoding. Empty pieces between "&&" are dropped, and a piece
    // with no '=' becomes a key with an empty value. Only the first '=' separates, so "a=b=c"
    // keeps "b=c" as its value. Escaped "%3D" and "%26" decode into key and value text without
    // splitting anything, and pair order follows the query.
    const auto pairs = ParseQuery("rc=@&&rf=0008&KM%23=00FF&flag&a=b=c&e%3Dq=%26&&IT0=");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rc", "@"},  {"rf", "0008"}, {"KM#", "00FF"}, {"flag", ""},
        {"a", "b=c"}, {"e=q", "&"},   {"IT0", ""},
    };
    EXPECT_EQ(pairs, expected);
    // An empty query gives no pairs, not one pair with an empty key.
    EXPECT_TRUE(ParseQuery("").empty());
}

// Base64Decode returns an optional, and an empty input decodes to an empty string as a success.
// Input must come in whole groups of four, so "YWR" fails. '=' may only pad the end, so "YQ=a",
// "Y===" and the mid-string '=' of "YW=tYQ==" fail, as do characters outside the alphabet. Decoded
// bytes come back raw, as the two-byte result of "w6k=" shows.
TEST(Base64Decode, AcceptsPaddedBase64Only) {
    EXPECT_EQ(Base64Decode("YWRtaW46"), "admin:");
    EXPECT_EQ(Base64Decode("YWRtaW46cHc="), "admin:pw");
    EXPECT_EQ(Base64Decode("YQ=="), "a");
    EXPECT_EQ(Base64Decode("w6k="), "\xc3\xa9");
    EXPECT_EQ(Base64Decode(""), "");
    for (const char* bad : {"YWR", "YQ=a", "Y===", "****", "YW=tYQ=="}) {
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    }
}

TEST(ParseRequest, ReadsTheRequestLineAndBasicCredentials) {
    // The method is the text before the first space and the version the text after the last, which
    // is how a space inside the target survives. The header name and the "basic" scheme match
    // without regard to case, spaces after the colon are skipped, and credentials come back
    // already decoded.
    const auto wizard = ParseRequest("GET /cgi-bin/prim?IW0=a b HTTP/1.0\r\n"
                                     "authorization:   basic YWRtaW46cHc=\r\n"
                                     "Connection:Close\r\n\r\n");
    ASSERT_TRUE(wizard.has_value());
    EXPECT_EQ(wizard->method, "GET");
    EXPECT_EQ(wizard->target, "/cgi-bin/prim?IW0=a b"); // a typed space stays in the value
    EXPECT_EQ(wizard->version, "HTTP/1.0");
    EXPECT_TRUE(wizard->hasBasicAuth);
    EXPECT_EQ(wizard->credentials, "admin:pw");

    // A Basic header whose payload does not decode, or a header with another scheme, still gives a
    // parsed request; only hasBasicAuth stays false.
    const auto badAuth = ParseRequest("GET / HTTP/1.0\r\nAuthorization: Basic ****\r\n\r\n");
    ASSERT_TRUE(badAuth.has_value());
    EXPECT_FALSE(badAuth->hasBasicAuth);
    const auto digest = ParseRequest("GET / HTTP/1.0\r\nAuthorization: Digest abc\r\n\r\n");
    ASSERT_TRUE(digest.has_value());
    EXPECT_FALSE(digest->hasBasicAuth);

    // Each must be rejected: a request line with no version, a version that is not HTTP, an empty
    // request line, and text with no line end at all.
    for (const char* bad : {"GET /\r\n\r\n", "GET / FTP/1.0\r\n\r\n", "\r\n\r\n", "garbage"}) {
        EXPECT_FALSE(ParseRequest(bad).has_value()) << bad;
    }
}

TEST(RequestHeadLength, EndsAtTheBlankLine) {
    // The length runs through the blank line and excludes what follows: "GET / HTTP/1.0" is 14
    // characters, and two CRLF pairs make 18; with bare LF endings it is 14 + 2 = 16.
    EXPECT_EQ(RequestHeadLength("GET / HTTP/1.0\r\n\r\nextra"), 18u);
    EXPECT_EQ(RequestHeadLength("GET / HTTP/1.0\n\n"), 16u);
    // A head without its blank line gives npos: the head is not complete yet.
    EXPECT_EQ(RequestHeadLength("GET / HTTP/1.0\r\nAuthorization: x\r\n"), std::string::npos);
}

// quvo.htm pages are told apart by their rf value: rc and rf in either order both find the login
// page, while rf=0005 or no query finds nothing. The cgi-bin pages are found with the queries
// shown, including an empty one and an upper-case RC key, but the path itself is case-sensitive.
TEST(Pages, TargetsFindTheirPage) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "root"},
        {"/quvo.htm?rc=&rf=0004", "login"},
        {"/quvo.htm?rf=0004&rc=", "login"},
        {"/quvo.htm?rc=&rf=0020", "status"},
        {"/sysinfo.htm", "sysinfo"},
        {"/settings.htm", "settings"},
        {"/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100", "prim"},
        {"/cgi-bin/wlap?RC=@&rf=0010", "wlap"},
        {"/cgi-bin/rebo?", "rebo"},
        {"/quvo.htm?rc=&rf=0005", nullptr},
        {"/quvo.htm", nullptr},
        {"/CGI-BIN/PRIM", nullptr},
        {"/index.htm", nullptr},
    };
    for (const auto& [target, name] : cases) {
        const Page* page = FindPage(target);
        // A null name marks a target that must find no page; ASSERT_NE stops the test before
        // page->name could be read through a null pointer.
        if (name == nullptr) {
            EXPECT_EQ(page, nullptr) << target;
        } else {
            ASSERT_NE(page, nullptr) << target;
            EXPECT_EQ(page->name, name) << target;
        }
    }
}

// Every page in the table is requested through the whole router with credentials the Base64Decode
// test shows decoding to "admin:", which must be accepted since every reply is checked for 200 OK.
// A '{' anywhere in the reply counts as an unfilled template key, so no page may hold a literal
// brace, and only Restart pages may set the restart flag.
TEST(Pages, EveryPageRendersWithoutALeftoverPlaceholder) {
    Options options;
    options.interface = "lan0";
    Router router(options);
    for (const Page& page : Pages()) {
        const Reply reply =
            router.HandleRequest("GET " + std::string(page.path) +
                                 (page.rf.empty() ? "" : "?rf=" + std::string(page.rf)) +
                                 " HTTP/1.0\r\nAuthorization: Basic YWRtaW46\r\n\r\n");
        EXPECT_EQ(reply.page, page.name);
        EXPECT_EQ(reply.bytes.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << page.name;
        EXPECT_EQ(reply.bytes.find('{'), std::string::npos) << page.name;
        EXPECT_EQ(reply.restart, page.action == PageAction::Restart) << page.name;
    }
}

TEST(RenderTemplate, ReplacesKnownKeysOnly) {
    // A key is replaced only when given: "{y}" and the unclosed '{' at the end stay as they are.
    // Substituted text is not scanned again, so a value of "{x}" for key x gives "{x}{x}" rather
    // than nesting.
    EXPECT_EQ(RenderTemplate("a{x}b{y}c{", {{"x", "1"}}), "a1b{y}c{");
    EXPECT_EQ(RenderTemplate("{x}{x}", {{"x", "{x}"}}), "{x}{x}");
}

TEST(LogRecord, IsAHeaderLineThenTheExactBytes) {
    // The fraction is the nanoseconds cut to microseconds, not rounded: 123456789 ns prints as
    // 123456. The header line holds kind, address:port and body length, followed by the raw body,
    // NUL and newline included, and a closing newline. Counting gives 17 + 1 + 4 + 1 + 19 + 1 + 1
    // + 1 = 45 header bytes; 5 body bytes and one newline make 51.
    const timespec arrival{1700000000, 123456789};
    EXPECT_EQ(FormatLogRecord(arrival, "http", "192.168.0.100", 40000, std::string("a\nb\0c", 5)),
              std::string("1700000000.123456 http 192.168.0.100:40000 5\na\nb\0c\n", 51));
    // An empty body still gets its closing newline, so the record ends with two. Zero nanoseconds
    // still print six digits.
    EXPECT_EQ(FormatLogRecord({5, 0}, "udp", "0.0.0.0", 68, ""), "5.000000 udp 0.0.0.0:68 0\n\n");
}

// --- the command line -------------------------------------------------------------------------

TEST(Options, ReadsEveryOption) {
    // The argument list starts at the first option, with no program name. A value may be the next
    // argument or follow '=', as with --dns. --delay and --fault may repeat and keep their order,
    // and a flag such as --silence-pings takes no value.
    const ParseResult r = ParseOptions({"--interface",
                                        "lan0",
                                        "--password",
                                        "pw",
                                        "--detect",
                                        "pppoe",
                                        "--wan",
                                        "down",
                                        "--gateway",
                                        "1.2.3.4",
                                        "--dns=5.6.7.8, 9.9.9.9",
                                        "--channel-mask",
                                        "7FF",
                                        "--restart-seconds",
                                        "3",
                                        "--delay",
                                        "login=1300",
                                        "--delay",
                                        "*=10",
                                        "--fault",
                                        "cut=20@login",
                                        "--fault",
                                        "no-answer",
                                        "--working-types",
                                        "static,pppoe",
                                        "--log",
                                        "/tmp/x.log",
                                        "--silence-pings",
                                        "--http-port",
                                        "8080",
                                        "--discovery-port",
                                        "0"});
    // ParseResult reports success as an empty error string. The ASSERT keeps the checks below from
    // reading the options of a failed parse.
    ASSERT_EQ(r.error, "");
    const Options& o = r.options;
    EXPECT_EQ(o.interface, "lan0");
    EXPECT_EQ(o.password, "pw");
    EXPECT_EQ(o.detect, Detect::Pppoe);
    EXPECT_FALSE(o.wanUp);
    EXPECT_EQ(o.gateway, "1.2.3.4");
    // The DNS text is kept verbatim, space included, whereas --working-types is split at its
    // commas.
    EXPECT_EQ(o.dns, "5.6.7.8, 9.9.9.9");
    EXPECT_EQ(o.channelMask, "7FF");
    EXPECT_EQ(o.restartSeconds, 3);
    // The size ASSERTs guard the indexed reads that follow.
    ASSERT_EQ(o.delays.size(), 2u);
    EXPECT_EQ(o.delays[0].page, "login");
    EXPECT_EQ(o.delays[0].ms, 1300);
    EXPECT_EQ(o.delays[1].page, "*");
    ASSERT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.faults[0].kind, FaultKind::Cut);
    EXPECT_EQ(o.faults[0].size, 20u);
    EXPECT_EQ(o.faults[0].page, "login");
    EXPECT_EQ(o.faults[1].kind, FaultKind::NoAnswer);
    EXPECT_EQ(o.workingTypes, (std::vector<std::string>{"static", "pppoe"}));
    EXPECT_EQ(o.logPath, "/tmp/x.log");
    EXPECT_TRUE(o.silencePings);
    EXPECT_EQ(o.httpPort, 8080);
    EXPECT_EQ(o.discoveryPort, 0);

    // Only --interface is required; every other field falls back to the defaults checked here,
    // with every WAN type working.
    const Options defaults = ParseOptions({"--interface", "eth1"}).options;
    EXPECT_EQ(defaults.password, "");
    EXPECT_EQ(defaults.detect, Detect::Dynamic);
    EXPECT_TRUE(defaults.wanUp);
    EXPECT_EQ(defaults.workingTypes.size(), WanTypes().size());
    EXPECT_EQ(defaults.httpPort, 80);
    EXPECT_EQ(defaults.discoveryPort, 9);
}

// Every argument list here must produce a non-empty error. The cases are: no interface at all; an
// option missing its value; unknown words; a negative or suffixed number; a delay without '=' or
// naming an unknown page; unknown fault kinds or pages; no-answer aimed at a web page; a size on
// hold; a zero cut size; an unknown WAN type; a port above 65535; an empty fault-file path; an
// unknown option; and a stray positional word.
TEST(Options, RejectsWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--password", "x"},
        {"--interface"},
        {"--interface", "lan0", "--detect", "auto"},
        {"--interface", "lan0", "--wan", "sideways"},
        {"--interface", "lan0", "--restart-seconds", "-1"},
        {"--interface", "lan0", "--restart-seconds", "5s"},
        {"--interface", "lan0", "--delay", "login"},
        {"--interface", "lan0", "--delay", "nopage=5"},
        {"--interface", "lan0", "--fault", "explode"},
        {"--interface", "lan0", "--fault", "no-answer@login"},
        {"--interface", "lan0", "--fault", "hold=5"},
        {"--interface", "lan0", "--fault", "cut=0"},
        {"--interface", "lan0", "--fault", "hold@nopage"},
        {"--interface", "lan0", "--working-types", "dynamic,cable"},
        {"--interface", "lan0", "--http-port", "65536"},
        {"--interface", "lan0", "--fault-file", ""},
        {"--interface", "lan0", "--verbose", "1"},
        {"--interface", "lan0", "stray"},
    };
    for (const auto& args : cases) {
        // The joined text exists only to label a failing case.
        std::string joined;
        for (const auto& a : args) {
            joined += a + " ";
        }
        EXPECT_NE(ParseOptions(args).error, "") << joined;
    }
}

TEST(Options, FaultSyntaxTargetsAPageARequestOrDiscovery) {
    struct Case {
        const char* text;
        Fault fault; // kind, page, nth, size
    };
    // nth 0 stands for every request of the page, and an empty page for every page. Without a
    // page, flood and no-discovery default to the discovery page, and no-answer aimed at discovery
    // is read as NoDiscovery. The largest 32-bit nth is still accepted. A long reply may reach
    // 65507 bytes at discovery, while a web page allows 100000.
    const Case cases[] = {
        {"cut", {FaultKind::Cut, "", 0, 0}},
        {"cut=20@login#2", {FaultKind::Cut, "login", 2, 20}},
        {"linger@root#1", {FaultKind::Linger, "root", 1, 0}},
        {"endless@sysinfo", {FaultKind::Endless, "sysinfo", 0, 0}},
        {"reset", {FaultKind::Reset, "", 0, 0}},
        {"flood", {FaultKind::Flood, "discovery", 0, 0}},
        {"flood=5@discovery#3", {FaultKind::Flood, "discovery", 3, 5}},
        {"no-discovery", {FaultKind::NoDiscovery, "discovery", 0, 0}},
        {"no-answer@discovery#2", {FaultKind::NoDiscovery, "discovery", 2, 0}},
        {"no-answer", {FaultKind::NoAnswer, "", 0, 0}},
        {"garbage@discovery", {FaultKind::Garbage, "discovery", 0, 0}},
        {"long=65507@discovery", {FaultKind::Long, "discovery", 0, 65507}},
        {"long=100000@status#4294967295", {FaultKind::Long, "status", 4294967295u, 100000}},
    };
    for (const Case& c : cases) {
        Fault fault;
        ASSERT_EQ(ParseFault(c.text, fault), "") << c.text;
        EXPECT_EQ(fault, c.fault) << c.text;
        // What the simulator reports reads back as the same fault.
        Fault again;
        // The round trip also covers defaulted fields: a page filled in by default, such as
        // discovery for a bare "flood", must survive being printed and read again.
        ASSERT_EQ(ParseFault(FaultText(fault), again), "") << FaultText(fault);
        EXPECT_EQ(again, fault) << FaultText(fault);
    }

    // Each must fail: a '#' with no page or an empty page, and an nth that is zero, empty, not a
    // number, negative or beyond 32 bits. Also failing: no-answer or discovery-only kinds on a web
    // page, web kinds on discovery, a size on kinds that take none, flood sizes of 0 or above
    // 100000, long sizes outside discovery's range, and unknown kinds or pages.
    for (const char* bad : {"cut#2",
                            "cut@login#0",
                            "cut@login#",
                            "cut@login#x",
                            "cut@login#-1",
                            "cut@#2",
                            "cut@login#99999999999",
                            "no-answer@login",
                            "no-answer@login#1",
                            "flood@login",
                            "no-discovery@root",
                            "cut@discovery",
                            "linger@discovery",
                            "reset=3",
                            "flood=0",
                            "flood=100001",
                            "long=1@discovery",
                            "long=65508@discovery",
                            "garbage=2",
                            "explode@discovery",
                            "cut@nopage#1"}) {
        Fault fault;
        EXPECT_NE(ParseFault(bad, fault), "") << bad;
    }
}

TEST(Options, FaultFileHasOneFaultALineAndABadLineChangesNothing) {
    // A '#' starts a comment wherever it stands. Blank lines and surrounding spaces, tabs and a CR
    // are skipped, and a line that is wholly a comment, like "#hold@root", adds nothing.
    std::vector<Fault> faults;
    ASSERT_EQ(ParseFaultList("# run-time faults\n\n  cut=20@login#2   # the second login\r\n"
                             "\tlinger\n#hold@root\nreset@status#1 #\n",
                             faults),
              "");
    const std::vector<Fault> expected = {{FaultKind::Cut, "login", 2, 20},
                                         {FaultKind::Linger, "", 0, 0},
                                         {FaultKind::Reset, "status", 1, 0}};
    EXPECT_EQ(faults, expected);

    const std::string error = ParseFaultList("hold\n\ncut@nopage\n", faults);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    EXPECT_EQ(faults, expected) << "a bad file must leave the faults as they were";

    // Empty text is a valid file with no faults and clears the list.
    ASSERT_EQ(ParseFaultList("", faults), "");
    EXPECT_TRUE(faults.empty());
}

// The login page's request, with the right (empty) password or a wrong one.
std::string LoginRequest(bool rightPassword = true) {
    // The right credentials are those the Base64Decode test shows decoding to "admin:", an empty
    // password. The other pair carries a non-empty password and is refused.
    return std::string("GET /quvo.htm?rc=&rf=0004 HTTP/1.0\r\nAuthorization: Basic ") +
           (rightPassword ? "YWRtaW46" : "YWRtaW46eA==") + "\r\n\r\n";
}

TEST(RouterFaults, TheMostSpecificFaultMeetsEachRequest) {
    Options options;
    options.interface = "lan0";
    // Faults rank by how closely they fit: a page with a request number ranks above a page alone,
    // which ranks above every page.
    options.faults = {{FaultKind::Close, "", 0, 0},
                      {FaultKind::Garbage, "login", 0, 0},
                      {FaultKind::Cut, "login", 2, 20},
                      {FaultKind::Long, "discovery", 3, 100}};
    Router router(options);
    // Every request of the page counts, a refused one too.
    const Reply first = router.HandleRequest(LoginRequest(false));
    // The refused first login, counted as 1, meets Garbage@login. The second, counted as 2, meets
    // the 20-byte cut, and the third falls back to Garbage. Root has only the global close, so it
    // gets no bytes.
    EXPECT_EQ(first.bytes, GarbageBytes());
    EXPECT_EQ(router.HandleRequest(LoginRequest()).bytes.size(), 20u);
    EXPECT_EQ(router.HandleRequest(LoginRequest()).bytes, GarbageBytes());
    EXPECT_TRUE(router.HandleRequest("GET / HTTP/1.0\r\n\r\n").bytes.empty()); // close

    // A fault for every page does not reach discovery; its own fault meets its third datagram.
    for (unsigned nth = 1; nth <= 4; ++nth) {
        // CountRequest advances the discovery counter and its result is matched against nth. The
        // global Close never applies here, so only the third datagram finds the Long fault.
        const Fault* fault = router.FaultFor(kDiscoveryPage, router.CountRequest(kDiscoveryPage));
        EXPECT_EQ(fault != nullptr, nth == 3) << nth;
    }

    // At the same rank a fault from the file wins; the command-line ones stay.
    router.SetFileFaults({{FaultKind::Refuse, "login", 0, 0}, {FaultKind::NoAnswer, "", 0, 0}});
    // This is login's fourth request. No #4 fault exists, so the page-wide rank applies, where the
    // file's Refuse beats the command line's Garbage and the reply is a 401.
    EXPECT_EQ(router.HandleRequest(LoginRequest()).bytes.rfind("HTTP/1.0 401", 0), 0u);
    // The #2 cut still outranks any page-wide fault, and status, with no fault of its own, still
    // gets the command line's Close.
    EXPECT_EQ(router.FaultFor("login", 2)->kind, FaultKind::Cut);
    EXPECT_EQ(router.FaultFor("status", 1)->kind, FaultKind::Close);
    EXPECT_TRUE(router.HasFault(FaultKind::NoAnswer));
    // Clearing the file faults removes the global NoAnswer they added and restores Garbage as
    // login's page-wide fault.
    router.SetFileFaults({});
    EXPECT_FALSE(router.HasFault(FaultKind::NoAnswer));
    EXPECT_EQ(router.FaultFor("login", 5)->kind, FaultKind::Garbage);
}

TEST(RouterFaults, EndlessLingerAndResetShapeTheReply) {
    Options options;
    options.interface = "lan0";
    // Each page gets one fault, so each request below shows one reply shape and the flag that
    // fault sets.
    options.faults = {{FaultKind::Endless, "login", 0, 0},
                      {FaultKind::Linger, "root", 0, 0},
                      {FaultKind::Reset, "prim", 0, 0}};
    Router router(options);
    const Reply endless = router.HandleRequest(LoginRequest());
    EXPECT_TRUE(endless.endless);
    EXPECT_EQ(endless.bytes.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    // Without Content-Length an HTTP/1.0 client can only read until the connection ends.
    EXPECT_EQ(endless.bytes.find("Content-Length"), std::string::npos);
    EXPECT_NE(endless.bytes.find("1,000"), std::string::npos) << "the page comes first";
    // A refusal stays a refusal: an endless reply must not make it read as success.
    EXPECT_EQ(router.HandleRequest(LoginRequest(false)).bytes.rfind("HTTP/1.0 401", 0), 0u);

    const Reply linger =
        router.HandleRequest("GET / HTTP/1.0\r\nAuthorization: Basic YWRtaW46\r\n\r\n");
    EXPECT_TRUE(linger.linger);
    EXPECT_NE(linger.bytes.find("Content-Length"), std::string::npos) << "a whole, normal reply";

    // The router did the work; only the reply is lost.
    const Reply reset = router.HandleRequest(
        "GET /cgi-bin/prim?Wt=0100 HTTP/1.0\r\nAuthorization: Basic YWRtaW46\r\n\r\n");
    EXPECT_TRUE(reset.reset);
    EXPECT_TRUE(reset.bytes.empty());
    // The prim request with Wt=0100 left exactly one stored WAN entry, although its reply was
    // thrown away.
    ASSERT_EQ(router.storedWan().size(), 1u);
}

// --- the program -------------------------------------------------------------------------------

struct Process {
    // pid stays -1 when the pipe could not be made; err stays -1 as well.
    pid_t pid = -1;
    int err = -1; // read end of its stderr
};

// Starts the program at QUVO_ROUTERSIM with the given arguments, stdout and stderr both feeding
// one pipe. The caller gets the read end and must close it, and reaps the child through
// ExitStatus.
Process Spawn(const std::vector<std::string>& args) {
    int fds[2];
    Process p;
    // O_CLOEXEC keeps the original pipe ends out of the executed program. The dup2 copies do not
    // carry that flag, so only stdout and stderr stay open in it.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return p;
    }
    p.pid = fork();
    if (p.pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(QUVO_ROUTERSIM)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips exit handlers and the stdio buffers copied from the test process; 127 marks
        // a failed exec.
        _exit(127);
    }
    // Closing the parent's write end lets reads see end of file once the child's copies close.
    close(fds[1]);
    p.err = fds[0];
    return p;
}

// Reads the process's output until it contains text or ends (or 5 s pass).
std::string ReadUntil(int fd, std::string_view text) {
    std::string out;
    char buffer[1024];
    pollfd entry{fd, POLLIN, 0};
    // The 5 s limit applies to each wait for more output, not to the whole call. The search runs
    // before each read, so text already read ends the loop at once, and a read of zero or an error
    // ends it too.
    while (out.find(text) == std::string::npos && poll(&entry, 1, 5000) == 1) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    // Blocks until the child ends. A death by signal maps to 128 plus the signal number, so 0
    // means only a normal exit with status 0.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Program, HelpListsEveryOptionFaultAndPage) {
    Process p = Spawn({"--help"});
    // "\x01never" is text the output will not contain, so the read lasts until the child closes
    // its output or falls silent for 5 s.
    const std::string help = ReadUntil(p.err, "\x01never");
    // The pipe is read to its end before the wait, so the child cannot stall on a full pipe while
    // the test blocks in waitpid.
    close(p.err);
    EXPECT_EQ(ExitStatus(p.pid), 0);
    for (const char* option :
         {"--interface", "--password", "--detect", "--wan", "--gateway", "--dns", "--channel-mask",
          "--restart-seconds", "--delay", "--fault", "--fault-file", "--working-types", "--log",
          "--silence-pings", "--restart-drops-link", "--dhcp-pid-file", "--http-port",
          "--discovery-port", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    for (FaultKind kind :
         {FaultKind::NoAnswer, FaultKind::NoDiscovery, FaultKind::Cut, FaultKind::Long,
          FaultKind::Hold, FaultKind::Garbage, FaultKind::Refuse, FaultKind::Close,
          FaultKind::Linger, FaultKind::Endless, FaultKind::Reset, FaultKind::Flood}) {
        // The two leading spaces require each fault name as an indented list entry, not just a
        // mention in prose.
        EXPECT_NE(help.find("  " + std::string(FaultName(kind))), std::string::npos)
            << FaultName(kind);
    }
    for (const Page& page : Pages()) {
        EXPECT_NE(help.find(page.name), std::string::npos) << page.name;
    }
}

TEST(Program, BadCommandLineExits2AndAMissingInterfaceExits1) {
    // An unknown --detect word is a command-line error: exit status 2, with the option named. A
    // missing interface gives status 1 and names the interface, and port 0 keeps a taken port from
    // being the cause.
    Process bad = Spawn({"--interface", "lo", "--detect", "auto"});
    const std::string message = ReadUntil(bad.err, "\x01never");
    close(bad.err);
    EXPECT_EQ(ExitStatus(bad.pid), 2);
    EXPECT_NE(message.find("--detect"), std::string::npos) << message;

    Process missing =
        Spawn({"--interface", "nosuch0", "--http-port", "0", "--discovery-port", "0"});
    const std::string why = ReadUntil(missing.err, "\x01never");
    close(missing.err);
    EXPECT_EQ(ExitStatus(missing.pid), 1);
    EXPECT_NE(why.find("nosuch0"), std::string::npos) << why;
}

TEST(Program, SigtermAndSigintEndItWithExitZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Loopback and ports of the system's choosing: nothing leaves the machine.
        Process p = Spawn({"--interface", "lo", "--http-port", "0", "--discovery-port", "0"});
        // Waiting for the start-up line makes the signal meet a serving program rather than one
        // still starting.
        const std::string started = ReadUntil(p.err, "serving on lo");
        ASSERT_NE(started.find("serving on lo"), std::string::npos) << started;
        kill(p.pid, signal);
        // Exit 0 means the signal was caught and the program ended normally; an uncaught one would
        // read as 128 plus the signal.
        EXPECT_EQ(ExitStatus(p.pid), 0) << strsignal(signal);
        close(p.err);
    }
}

TEST(Program, SighupReadsTheFaultFileAgainAndABadFileChangesNothing) {
    char dir[] = "/tmp/quvo-routersim-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir then holds the created directory's name.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/faults";
    // Writes a side file and renames it over the fault file, so a reload never reads half a file.
    // The ASSERTs inside this void lambda end only the lambda, not the test.
    const auto write = [&file](const std::string& text) {
        const std::string next = file + ".new";
        FILE* out = std::fopen(next.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(text.c_str(), out);
        std::fclose(out);
        ASSERT_EQ(std::rename(next.c_str(), file.c_str()), 0);
    };
    // Loopback and ports of the system's choosing: nothing leaves the machine.
    Process p = Spawn({"--interface", "lo", "--http-port", "0", "--discovery-port", "0", "--fault",
                       "hold@root", "--fault-file", file});
    std::string out = ReadUntil(p.err, "serving on lo");
    EXPECT_NE(out.find("faults: hold@root\n"), std::string::npos) << "no file: none from it\n"
                                                                  << out;
    // Each step writes a file, sends SIGHUP and waits for its report. Command-line faults come
    // first and file faults follow in file order. A file with an unknown kind leaves the previous
    // set in force, and an empty file leaves only the command-line fault.
    const struct {
        const char* file;
        const char* report;
    } steps[] = {
        {"cut=20@login#2\n# a comment\nno-answer\n",
         "faults: hold@root, cut=20@login#2, no-answer\n"},
        {"cut@login\nexplode\n", "faults unchanged: "},
        {"", "faults: hold@root\n"},
    };
    for (const auto& step : steps) {
        write(step.file);
        kill(p.pid, SIGHUP);
        // Each ReadUntil consumes what it reads, so an earlier report cannot satisfy a later step.
        const std::string report = ReadUntil(p.err, step.report);
        EXPECT_NE(report.find(step.report), std::string::npos) << step.file << "\n" << report;
    }
    kill(p.pid, SIGTERM);
    EXPECT_EQ(ExitStatus(p.pid), 0);
    close(p.err);
    // The side file was renamed away, so removing the fault file leaves the directory empty for
    // rmdir.
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
} // namespace routersim
