// Command line of quvo-routersim: every scenario the simulated router can play.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace routersim {

// What the login page reports as the WAN type the router detected.
enum class Detect { Undetected, Pppoe, Dynamic, None };

// Ways the router misbehaves on purpose.
enum class FaultKind {
    NoAnswer,    // the web server never answers a connection attempt
    NoDiscovery, // discovery datagrams are never answered
    Cut,         // the reply ends early: only its first bytes are sent
    Long,        // the reply is padded to more than 8760 bytes; a long discovery answer
    Hold,        // the request is read and the connection is held open without a reply
    Garbage,     // bytes that are not HTTP (not the discovery answer) instead of the reply
    Refuse,      // every password is refused (401)
    Close,       // the connection is closed without a reply
    Linger,      // the whole reply, then the connection stays open until the client closes
    Endless,     // a reply without Content-Length whose body never ends
    Reset,       // the request is read, then the connection is reset
    Flood,       // each discovery datagram is answered many times, among junk
};

// The page name that stands for the discovery datagrams in a fault.
inline constexpr std::string_view kDiscoveryPage = "discovery";

struct Fault {
    FaultKind kind = FaultKind::Hold;
    std::string page;     // page name it is limited to; empty: every web page
    unsigned nth = 0;     // only the nth request of the page (from 1); 0: every request
    std::size_t size = 0; // Cut: bytes sent (0: half the reply); Long: whole reply size;
                          // Flood: datagrams per discovery datagram (0: the default)
    bool operator==(const Fault&) const = default;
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
    std::string faultFile; // read at start and on SIGHUP: faults that can change at run time
    std::vector<std::string> workingTypes; // WAN type names that come up after a restart
    std::string logPath;
    bool silencePings = false;
    bool restartDropsLink = false; // the LAN interface goes down for a restart
    std::string dhcpPidFile;       // the LAN's DHCP server, stopped for such a restart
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

// One fault in the --fault syntax, KIND[=N][@PAGE[#K]]; an error message when it is wrong.
std::string ParseFault(std::string_view text, Fault& fault);
// A fault file: one fault a line, "#" comments and blank lines ignored. On error, says which
// line and why, and leaves faults as it was.
std::string ParseFaultList(std::string_view text, std::vector<Fault>& faults);
// A fault in the --fault syntax; ParseFault reads it back as the same fault.
std::string FaultText(const Fault& fault);

std::string_view DetectName(Detect detect);
std::string_view FaultName(FaultKind kind);

} // namespace routersim
