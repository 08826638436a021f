/*
 * Turns the command line and fault lists into an Options value for the simulated router.
 * ParseOptions walks the arguments once, starting with every WAN type working, and stops at the
 * first error, returning it as text in ParseResult. --fault values go through ParseFault, which
 * ParseFaultList also uses for each line of a fault file. The tables kDetects and kFaults map
 * option words to enum values both ways, and FaultText writes a Fault back in the form ParseFault
 * reads. HelpText lists the pages and WAN types from Pages() and WanTypes().
 */
#include "options.h"

#include "pages.h"

#include <charconv>
#include <limits>

namespace routersim {

namespace {

// One word accepted by --detect and the value it selects; DetectName reads the table the other
// way.
struct DetectEntry {
    std::string_view name;
    Detect detect;
};
constexpr DetectEntry kDetects[] = {
    {"undetected", Detect::Undetected},
    {"pppoe", Detect::Pppoe},
    {"dynamic", Detect::Dynamic},
    {"none", Detect::None},
};

// Where a fault kind can act: on the web pages, on the discovery datagrams, or both.
enum class FaultScope { Web, Discovery, Both, WebServer };

// One fault word with its kind; ParseFault uses scope to accept or refuse an @PAGE and hasSize to
// accept or refuse =N.
struct FaultEntry {
    std::string_view name;
    FaultKind kind;
    FaultScope scope; // WebServer: the whole web server, never one page
    bool hasSize;     // takes "=N"
};
constexpr FaultEntry kFaults[] = {
    {"no-answer", FaultKind::NoAnswer, FaultScope::WebServer, false},
    {"no-discovery", FaultKind::NoDiscovery, FaultScope::Discovery, false},
    {"cut", FaultKind::Cut, FaultScope::Web, true},
    {"long", FaultKind::Long, FaultScope::Both, true},
    {"hold", FaultKind::Hold, FaultScope::Web, false},
    {"garbage", FaultKind::Garbage, FaultScope::Both, false},
    {"refuse", FaultKind::Refuse, FaultScope::Web, false},
    {"close", FaultKind::Close, FaultScope::Web, false},
    {"linger", FaultKind::Linger, FaultScope::Web, false},
    {"endless", FaultKind::Endless, FaultScope::Web, false},
    {"reset", FaultKind::Reset, FaultScope::Web, false},
    {"flood", FaultKind::Flood, FaultScope::Discovery, true},
};

// The largest payload of one IPv4 UDP datagram.
constexpr long long kMaxDatagram = 65507;
// Upper bound of N in flood=N, the number of answers to one discovery datagram.
constexpr long long kMaxFlood = 100000;

// Accepts only a whole decimal number in [min, max]: from_chars rejects leading blanks and '+', an
// out-of-range value gives an error code, and the end check rejects trailing text such as "12ms".
// out is left unchanged on failure.
bool ParseNumber(std::string_view text, long long min, long long max, long long& out) {
    if (text.empty()) {
        return false;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// Fills out from "none", "all" or a comma list of names; returns an error naming the first unknown
// type, or empty on success.
std::string ParseWorkingTypes(std::string_view text, std::vector<std::string>& out) {
    out.clear();
    if (text == "none") {
        return {};
    }
    if (text == "all") {
        for (const WanType& type : WanTypes()) {
            out.emplace_back(type.name);
        }
        return {};
    }
    std::size_t pos = 0;
    // <= lets the last name, with no comma after it, be read; e.g. "a,b" reads "a" then "b", and
    // pos then passes the end.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view name = text.substr(pos, end - pos);
        if (FindWanTypeByName(name) == nullptr) {
            return "unknown WAN type '" + std::string(name) + "' in --working-types";
        }
        // Names are stored in the order given, duplicates included.
        out.emplace_back(name);
        pos = end + 1;
    }
    return {};
}

} // namespace

// Finds the word for a Detect value; "?" for a value not in kDetects, as FaultName does for
// kFaults.
std::string_view DetectName(Detect detect) {
    for (const DetectEntry& entry : kDetects) {
        if (entry.detect == detect) {
            return entry.name;
        }
    }
    return "?";
}

std::string_view FaultName(FaultKind kind) {
    for (const FaultEntry& entry : kFaults) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "?";
}

// Parses KIND[=N][@PAGE[#K]] into fault, starting from Fault{}, and returns an error that quotes
// the whole value, or empty. The '@' part is cut off first and then the '=' part, so
// "cut=100@PAGE#3" gives kind cut, size 100, page PAGE and nth 3.
std::string ParseFault(std::string_view text, Fault& fault) {
    const std::string whole(text);
    fault = Fault{};
    std::string_view page;
    std::string_view nth;
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        page = text.substr(at + 1);
        text = text.substr(0, at);
        const std::size_t hash = page.find('#');
        if (hash != std::string_view::npos) {
            nth = page.substr(hash + 1);
            page = page.substr(0, hash);
            long long value = 0;
            // K must fit an unsigned and 0 is refused; FaultText prints no "#" for an nth of 0.
            if (!ParseNumber(nth, 1, std::numeric_limits<unsigned>::max(), value)) {
                return "bad request number in --fault " + whole + " (#K counts from 1)";
            }
            fault.nth = static_cast<unsigned>(value);
        }
    }
    std::string_view size;
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) {
        size = text.substr(eq + 1);
        text = text.substr(0, eq);
    }
    const FaultEntry* entry = nullptr;
    // There is no break, but the names in kFaults differ, so at most one entry matches.
    for (const FaultEntry& candidate : kFaults) {
        if (candidate.name == text) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        return "unknown fault kind '" + std::string(text) + "' in --fault " + whole;
    }
    fault.kind = entry->kind;
    // A fault acts on discovery when it names the discovery page or its kind acts only there, e.g.
    // a bare "flood".
    const bool discovery = page == kDiscoveryPage || entry->scope == FaultScope::Discovery;
    if (at != std::string_view::npos) {
        if (page == kDiscoveryPage) {
            // no-answer@discovery is turned into no-discovery rather than refused.
            if (entry->kind == FaultKind::NoAnswer) {
                fault.kind = FaultKind::NoDiscovery; // the same: no answer to discovery
            } else if (entry->scope != FaultScope::Discovery && entry->scope != FaultScope::Both) {
                // Only kinds of scope Discovery or Both may name the discovery page, so
                // "cut@discovery" is refused.
                return "--fault " + whole + ": " + std::string(text) + " cannot act on discovery";
            }
        } else if (entry->scope == FaultScope::WebServer) {
            // no-answer on any web page is refused because it acts on the whole web server.
            return "--fault " + whole +
                   ": no-answer acts before a request is read, so it cannot be limited to a "
                   "page";
        } else if (entry->scope == FaultScope::Discovery) {
            // no-discovery or flood limited to a web page is refused.
            return "--fault " + whole + ": " + std::string(text) + " acts on discovery only";
        } else if (!IsPageName(page)) {
            return "unknown page '" + std::string(page) + "' in --fault " + whole;
        }
        // The page is stored without its "#K".
        fault.page = std::string(page);
    } else if (discovery) {
        // Without '@', a discovery-only kind still gets the discovery page; any other kind keeps
        // an empty page, which FaultText prints without "@".
        fault.page = std::string(kDiscoveryPage);
    }
    // N may be 1 to 16777216 (1 << 24) by default, up to 100000 for flood, and 2 to 65507, the
    // largest UDP payload, for long on discovery, so "long=4096@discovery" is accepted.
    if (eq != std::string_view::npos) {
        long long min = 1;
        long long max = 1 << 24;
        if (fault.kind == FaultKind::Flood) {
            max = kMaxFlood;
        } else if (discovery && fault.kind == FaultKind::Long) {
            min = 2; // it begins with the two bytes of the answer
            max = kMaxDatagram;
        }
        long long value = 0;
        // =N on a kind without a size, such as hold, is an error even when N is a valid number.
        if (!entry->hasSize || !ParseNumber(size, min, max, value)) {
            return "bad size in --fault " + whole;
        }
        // Without "=N" this is skipped and size keeps its value from Fault{}; FaultText omits a
        // size of 0.
        fault.size = static_cast<std::size_t>(value);
    }
    return {};
}

// Reads one fault a line; faults is replaced only when every line parses, so text with a bad line
// leaves the caller's list as it was.
std::string ParseFaultList(std::string_view text, std::vector<Fault>& faults) {
    std::vector<Fault> read;
    unsigned number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment-only lines are counted too, so the line number in an error matches the
        // text.
        ++number;
        const std::size_t comment = line.find('#');
        // A "#" right after a page name counts requests; one at the start or after a blank
        // begins a comment.
        std::size_t cut = std::string_view::npos;
        // E.g. "cut@PAGE#2 # later": the '#' after "PAGE" stays as a request number and the one
        // after the blank starts the comment.
        for (std::size_t i = comment; i != std::string_view::npos; i = line.find('#', i + 1)) {
            if (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') {
                cut = i;
                break;
            }
        }
        line = line.substr(0, cut);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) {
            continue;
        }
        // Leading and trailing blanks and CR are removed, so text with CRLF lines parses too.
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        Fault fault;
        const std::string error = ParseFault(line, fault);
        if (!error.empty()) {
            return "line " + std::to_string(number) + ": " + error;
        }
        read.push_back(fault);
    }
    faults = std::move(read);
    return {};
}

// Writes the fault in --fault syntax, e.g. kind long, size 4096, page PAGE and nth 2 give
// "long=4096@PAGE#2"; nth is written only with a page.
std::string FaultText(const Fault& fault) {
    std::string text(FaultName(fault.kind));
    if (fault.size != 0) {
        text += "=" + std::to_string(fault.size);
    }
    if (!fault.page.empty()) {
        text += "@" + fault.page;
        if (fault.nth != 0) {
            text += "#" + std::to_string(fault.nth);
        }
    }
    return text;
}

// Scans args left to right; a repeated option replaces the earlier value, except --delay and
// --fault, which collect every value. --help returns as soon as it is reached, before any later
// argument is checked.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    // Every WAN type works unless --working-types says otherwise.
    ParseWorkingTypes("all", o.workingTypes);

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--silence-pings") {
            o.silencePings = true;
            continue;
        }
        if (arg == "--restart-drops-link") {
            o.restartDropsLink = true;
            continue;
        }
        // Any argument not starting with "--", and "--" itself, is refused.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            result.error = "unexpected argument '" + arg + "'";
            return result;
        }
        // Every other option takes a value, as the next argument or after "=".
        std::string name = arg;
        std::string value;
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with "--", so "--password
            // --wan" sets the password to "--wan".
            value = args[++i];
        } else {
            // The value is read before the name is checked, so an unknown option as the last
            // argument is reported as needing a value.
            result.error = "option " + arg + " needs a value";
            return result;
        }

        long long number = 0;
        if (name == "--interface") {
            if (value.empty()) {
                result.error = "--interface needs an interface name";
                return result;
            }
            o.interface = value;
        } else if (name == "--password") {
            o.password = value;
        } else if (name == "--detect") {
            bool found = false;
            for (const DetectEntry& entry : kDetects) {
                if (entry.name == value) {
                    o.detect = entry.detect;
                    found = true;
                }
            }
            if (!found) {
                result.error = "--detect must be undetected, pppoe, dynamic or none";
                return result;
            }
        } else if (name == "--wan") {
            if (value != "up" && value != "down") {
                result.error = "--wan must be up or down";
                return result;
            }
            o.wanUp = value == "up";
        } else if (name == "--gateway") {
            o.gateway = value;
        } else if (name == "--dns") {
            o.dns = value;
        } else if (name == "--channel-mask") {
            o.channelMask = value;
        } else if (name == "--restart-seconds") {
            if (!ParseNumber(value, 0, 3600, number)) {
                result.error = "--restart-seconds must be a number of seconds from 0 to 3600";
                return result;
            }
            o.restartSeconds = static_cast<int>(number);
        } else if (name == "--delay") {
            // The last '=' splits page from milliseconds: "--delay=*=500" gives value "*=500",
            // since the first '=' ended the name, and then page "*" with 500 ms.
            const std::size_t split = value.rfind('=');
            PageDelay delay;
            if (split == std::string::npos ||
                !ParseNumber(std::string_view(value).substr(split + 1), 0, 600000, number)) {
                result.error = "--delay must be PAGE=MS";
                return result;
            }
            // "*" stands for every page and is accepted besides the known page names.
            delay.page = value.substr(0, split);
            delay.ms = static_cast<int>(number);
            if (delay.page != "*" && !IsPageName(delay.page)) {
                result.error = "unknown page '" + delay.page + "' in --delay";
                return result;
            }
            o.delays.push_back(delay);
        } else if (name == "--fault") {
            Fault fault;
            result.error = ParseFault(value, fault);
            if (!result.error.empty()) {
                return result;
            }
            o.faults.push_back(fault);
        } else if (name == "--fault-file") {
            if (value.empty()) {
                result.error = "--fault-file needs a file name";
                return result;
            }
            // Only the file name is stored; nothing here opens it.
            o.faultFile = value;
        } else if (name == "--dhcp-pid-file") {
            o.dhcpPidFile = value;
        } else if (name == "--working-types") {
            result.error = ParseWorkingTypes(value, o.workingTypes);
            if (!result.error.empty()) {
                return result;
            }
        } else if (name == "--log") {
            o.logPath = value;
        } else if (name == "--http-port" || name == "--discovery-port") {
            // Port 0 is accepted, like any value up to 65535.
            if (!ParseNumber(value, 0, std::numeric_limits<std::uint16_t>::max(), number)) {
                result.error = name + " must be a port number";
                return result;
            }
            (name == "--http-port" ? o.httpPort : o.discoveryPort) =
                static_cast<std::uint16_t>(number);
        } else {
            result.error = "unknown option " + name;
            return result;
        }
    }
    // Checked after the loop, so an error in another option is reported first.
    if (o.interface.empty()) {
        result.error = "--interface is required";
    }
    return result;
}

// Builds the usage text; the pages and WAN types appear in the order Pages() and WanTypes() give
// them.
std::string HelpText() {
    std::string pages;
    for (const Page& page : Pages()) {
        // The separator goes before every name but the first.
        pages += pages.empty() ? "" : ", ";
        pages += page.name;
    }
    std::string types;
    for (const WanType& type : WanTypes()) {
        types += types.empty() ? "" : ",";
        types += type.name;
    }
    return "Usage: quvo-routersim --interface IF [options]\n"
           "\n"
           "A simulated Quvo broadband router for trying and testing the setup wizard. It\n"
           "answers the discovery datagram on UDP, serves the router's pages over HTTP/1.0\n"
           "with Basic authentication as \"admin\", stores the WAN and wireless commands and\n"
           "restarts on the restart command. It runs until SIGTERM or SIGINT and exits 0;\n"
           "SIGHUP reads the fault file again.\n"
           "\n"
           "Options:\n"
           "  --interface IF          LAN interface to serve on (required); discovery answers\n"
           "                          and the web server are bound to it\n"
           "  --password PW           administrator password (default: empty)\n"
           "  --detect KIND           WAN type the login page reports: undetected, pppoe,\n"
           "                          dynamic or none (default: dynamic)\n"
           "  --wan up|down           state of the WAN side at start (default: up)\n"
           "  --gateway TEXT          WAN gateway on the status page while the WAN is up\n"
           "                          (default: 100.64.0.1; shown verbatim)\n"
           "  --dns \"A[, B]\"          DNS server(s) on the status page while the WAN is up\n"
           "                          (default: 100.64.1.53; shown verbatim)\n"
           "  --channel-mask TEXT     hexadecimal channel mask on sysinfo.htm (default: 1FFF;\n"
           "                          shown verbatim)\n"
           "  --restart-seconds N     how long a restart keeps the router silent (default: 5)\n"
           "  --delay PAGE=MS         wait MS milliseconds before replying to PAGE; \"*\" is\n"
           "                          every page; may be repeated\n"
           "  --fault KIND[=N][@PAGE[#K]]\n"
           "                          misbehave on purpose: on every web page, on PAGE only,\n"
           "                          or on the K-th request of PAGE only (counted from 1\n"
           "                          since the start, every request of PAGE counted);\n"
           "                          \"discovery\" is the page of the discovery datagrams.\n"
           "                          May be repeated; PAGE#K wins over PAGE, which wins\n"
           "                          over every page. KIND is one of:\n"
           "                            no-answer     the web server answers no connection\n"
           "                                          attempt; it acts before a request is\n"
           "                                          read, so it is never limited to a page\n"
           "                                          (no-answer@discovery: no-discovery)\n"
           "                            no-discovery  discovery datagrams get no answer\n"
           "                            cut[=N]       only the first N bytes of the reply\n"
           "                                          (default: half of it)\n"
           "                            long[=N]      the reply padded to at least N bytes\n"
           "                                          (default: 16384); @discovery: one\n"
           "                                          answer of N bytes (default: 4096)\n"
           "                                          that begins with the answer\n"
           "                            hold          read the request, then hold the\n"
           "                                          connection open without a reply\n"
           "                            garbage       bytes that are not HTTP as the reply;\n"
           "                                          @discovery: bytes that are not the\n"
           "                                          answer\n"
           "                            refuse        refuse every password (401)\n"
           "                            close         close the connection without a reply\n"
           "                            linger        the whole reply, then keep the\n"
           "                                          connection open until the client\n"
           "                                          closes it (at most 120 s)\n"
           "                            endless       a reply without Content-Length whose\n"
           "                                          body never ends\n"
           "                            reset         read the request, then reset the\n"
           "                                          connection (RST)\n"
           "                            flood[=N]     answer each discovery datagram N times\n"
           "                                          (default: 1000), the answer among junk\n"
           "  --fault-file FILE       faults that can change while it runs: FILE holds one\n"
           "                          --fault value a line (\"#\" starts a comment); read at\n"
           "                          start and on SIGHUP, its faults replace those read\n"
           "                          from it before (a missing file: none). A file with a\n"
           "                          bad line changes nothing. Each reading is reported on\n"
           "                          standard error as \"faults: ...\"\n"
           "  --working-types LIST    WAN types that bring the WAN up after a restart: a\n"
           "                          comma list of " +
           types +
           ",\n"
           "                          or all, or none (default: all)\n"
           "  --log FILE              append every request received to FILE (format in\n"
           "                          README.md)\n"
           "  --silence-pings         during a restart also make the kernel ignore pings\n"
           "                          (net.ipv4.icmp_echo_ignore_all of this network\n"
           "                          namespace); meant for a lab namespace\n"
           "  --restart-drops-link    a restart sets the LAN interface down (the PC's end loses\n"
           "                          its carrier) and up again when it ends\n"
           "  --dhcp-pid-file FILE    with --restart-drops-link, the LAN's DHCP server (its pid\n"
           "                          in FILE) is stopped (SIGSTOP) for the restart and\n"
           "                          continued (SIGCONT) after it\n"
           "  --http-port N           web server port (default: 80)\n"
           "  --discovery-port N      discovery port (default: 9)\n"
           "  --help                  show this text\n"
           "\n"
           "Pages: " +
           pages + "\n";
}

} // namespace routersim
