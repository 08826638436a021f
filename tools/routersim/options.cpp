#include "options.h"

#include "pages.h"

#include <charconv>
#include <limits>

namespace routersim {

namespace {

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

struct FaultEntry {
    std::string_view name;
    FaultKind kind;
    bool perPage; // may be limited to one page with "@PAGE"
    bool hasSize; // takes "=N"
};
constexpr FaultEntry kFaults[] = {
    {"no-answer", FaultKind::NoAnswer, false, false},
    {"no-discovery", FaultKind::NoDiscovery, false, false},
    {"cut", FaultKind::Cut, true, true},
    {"long", FaultKind::Long, true, true},
    {"hold", FaultKind::Hold, true, false},
    {"garbage", FaultKind::Garbage, true, false},
    {"refuse", FaultKind::Refuse, true, false},
    {"close", FaultKind::Close, true, false},
};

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

std::string ParseFault(std::string_view text, Fault& fault) {
    std::string_view page;
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        page = text.substr(at + 1);
        text = text.substr(0, at);
    }
    std::string_view size;
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) {
        size = text.substr(eq + 1);
        text = text.substr(0, eq);
    }
    for (const FaultEntry& entry : kFaults) {
        if (entry.name != text) {
            continue;
        }
        fault.kind = entry.kind;
        if (eq != std::string_view::npos) {
            long long value = 0;
            if (!entry.hasSize || !ParseNumber(size, 1, 1 << 24, value)) {
                return "bad size in --fault " + std::string(text);
            }
            fault.size = static_cast<std::size_t>(value);
        }
        if (at != std::string_view::npos) {
            if (!entry.perPage) {
                return "--fault " + std::string(text) + " cannot be limited to a page";
            }
            if (!IsPageName(page)) {
                return "unknown page '" + std::string(page) + "' in --fault";
            }
            fault.page = std::string(page);
        }
        return {};
    }
    return "unknown fault kind '" + std::string(text) + "'";
}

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
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view name = text.substr(pos, end - pos);
        if (FindWanTypeByName(name) == nullptr) {
            return "unknown WAN type '" + std::string(name) + "' in --working-types";
        }
        out.emplace_back(name);
        pos = end + 1;
    }
    return {};
}

} // namespace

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

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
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
            value = args[++i];
        } else {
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
            const std::size_t split = value.rfind('=');
            PageDelay delay;
            if (split == std::string::npos ||
                !ParseNumber(std::string_view(value).substr(split + 1), 0, 600000, number)) {
                result.error = "--delay must be PAGE=MS";
                return result;
            }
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
        } else if (name == "--working-types") {
            result.error = ParseWorkingTypes(value, o.workingTypes);
            if (!result.error.empty()) {
                return result;
            }
        } else if (name == "--log") {
            o.logPath = value;
        } else if (name == "--http-port" || name == "--discovery-port") {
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
    if (o.interface.empty()) {
        result.error = "--interface is required";
    }
    return result;
}

std::string HelpText() {
    std::string pages;
    for (const Page& page : Pages()) {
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
           "restarts on the restart command. It runs until SIGTERM or SIGINT and exits 0.\n"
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
           "  --fault KIND[@PAGE]     misbehave on purpose, on every page or on PAGE only; may\n"
           "                          be repeated. KIND is one of:\n"
           "                            no-answer     the web server answers no connection\n"
           "                            no-discovery  discovery datagrams get no answer\n"
           "                            cut[=N]       only the first N bytes of the reply\n"
           "                                          (default: half of it)\n"
           "                            long[=N]      the reply padded to at least N bytes\n"
           "                                          (default: 16384)\n"
           "                            hold          read the request, then hold the\n"
           "                                          connection open without a reply\n"
           "                            garbage       bytes that are not HTTP as the reply\n"
           "                            refuse        refuse every password (401)\n"
           "                            close         close the connection without a reply\n"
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
           "  --http-port N           web server port (default: 80)\n"
           "  --discovery-port N      discovery port (default: 9)\n"
           "  --help                  show this text\n"
           "\n"
           "Pages: " +
           pages + "\n";
}

} // namespace routersim
