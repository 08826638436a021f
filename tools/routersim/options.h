// Command line of quvo-routersim: every scenario the simulated router can play.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace routersim {

// What the login page reports as the WAN type the router detected.
enum class Detect { Undetected, Pppoe, Dynamic, None };

// Ways the web server misbehaves on purpose.
enum class FaultKind {
    NoAnswer,    // the web server never answers a connection attempt
    NoDiscovery, // discovery datagrams are never answered
    Cut,         // the reply ends early: only its first bytes are sent
    Long,        // the reply is padded to more than 8760 bytes
    Hold,        // the request is read and the connection is held open without a reply
    Garbage,     // bytes that are not HTTP instead of the reply
    Refuse,      // every password is refused (401)
    Close,       // the connection is closed without a reply
};

struct Fault {
    FaultKind kind = FaultKind::Hold;
    std::string page;     // page name it is limited to; empty: every page
    std::size_t size = 0; // Cut: bytes sent (0: half the reply); Long: whole reply size
};

struct PageDelay {
    std::string page; // page name, or "*" for every page
    int ms = 0;
};

struct Options {
    std::string interface;
    std::string password;
    Detect detect = Detect::Dynamic;
    bool wanUp = true;
    std::string gateway = "100.64.0.1";
    std::string dns = "100.64.1.53";
    std::string channelMask = "1FFF";
    int restartSeconds = 5;
    std::vector<PageDelay> delays;
    std::vector<Fault> faults;
    std::vector<std::string> workingTypes; // WAN type names that come up after a restart
    std::string logPath;
    bool silencePings = false;
    std::uint16_t httpPort = 80;
    std::uint16_t discoveryPort = 9;
};

struct ParseResult {
    Options options;
    bool help = false;
    std::string error; // non-empty when the command line is wrong
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

std::string_view DetectName(Detect detect);
std::string_view FaultName(FaultKind kind);

} // namespace routersim
