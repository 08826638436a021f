/*
 * Simulates the router's web server one request at a time and keeps the state its pages show.
 * HandleRequest parses the request head, counts the request against its page, picks the applicable
 * fault and delay, then checks method, password and page before running the page's action and
 * rendering its body. Compose turns a status and body into bytes and bends them by the chosen
 * fault. Stored WAN settings change what the pages show only when FinishRestart runs, and only if
 * a WAN command arrived since its previous run.
 */
#include "router.h"

#include "cgi.h"
#include "http.h"

#include <algorithm>
#include <map>

namespace routersim {

namespace {

constexpr std::string_view kBadRequestBody = "<HTML><BODY>400 Bad Request</BODY></HTML>\n";
constexpr std::string_view kUnauthorizedBody = "<HTML><BODY>401 Unauthorized</BODY></HTML>\n";
constexpr std::string_view kNotFoundBody = "<HTML><BODY>404 Not Found</BODY></HTML>\n";
constexpr std::string_view kNotImplementedBody = "<HTML><BODY>501 Not Implemented</BODY></HTML>\n";

constexpr std::size_t kDefaultLongSize = 16384;

// Deliberately binary and without a status line; " 200" inside must not make it a success.
constexpr char kGarbage[] = "\x01\x02QUVO\xff\xfe\x00 200 OK \x7f\x80garbage\r\n\x00\x00"
                            "#!%&\x1b[0m 200\r\n\r\n\xc3\x28\xa0\xa1 not http\n";

// None yields an empty marker, so the login page's wanDetect string is empty.
std::string_view DetectMarker(Detect detect) {
    switch (detect) {
    case Detect::Undetected:
        return "-1,000";
    case Detect::Pppoe:
        return "2,000";
    case Detect::Dynamic:
        return "1,000";
    case Detect::None:
        break;
    }
    return "";
}

// Returns the first matching pair's value, and an empty string for a missing key, so callers
// needing to tell those apart check HasKey first.
std::string ValueOf(const Settings& settings, std::string_view key) {
    for (const auto& [k, v] : settings) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

bool HasKey(const Settings& settings, std::string_view key) {
    return std::any_of(settings.begin(), settings.end(),
                       [&](const auto& pair) { return pair.first == key; });
}

} // namespace

std::string_view GarbageBytes() {
    return {kGarbage, sizeof kGarbage - 1};
}

// Before any restart the WAN type reads "Not configured", while gateway and DNS already come from
// the options.
Router::Router(Options options)
    : options_(std::move(options)), wanUp_(options_.wanUp), activeType_("Not configured"),
      activeGateway_(options_.gateway), activeDns_(options_.dns) {}

std::string_view Router::gateway() const {
    return wanUp_ ? std::string_view(activeGateway_) : "0.0.0.0";
}

std::string_view Router::dns() const {
    return wanUp_ ? std::string_view(activeDns_) : "0.0.0.0";
}

Reply Router::HandleRequest(std::string_view head) {
    Reply reply;
    const std::optional<Request> request = ParseRequest(head);
    const Page* page = request ? FindPage(request->target) : nullptr;
    if (page != nullptr) {
        reply.page = std::string(page->name);
    }
    // The fault is chosen before any check, so it also shapes 400, 401, 404 and 501 replies. Only
    // known pages are counted; an unknown target has an empty page name, gets number 0, and can
    // only receive a fault that covers every web page.
    const Fault* fault = FaultFor(reply.page, reply.page.empty() ? 0 : CountRequest(reply.page));
    reply.delayMs = DelayFor(reply.page);

    if (!request) {
        return Compose(std::move(reply), 400, std::string(kBadRequestBody), fault);
    }
    if (request->method != "GET") {
        return Compose(std::move(reply), 501, std::string(kNotImplementedBody), fault);
    }
    // Because of this order, a wrong password gets 401 even for an unknown path, and a Refuse
    // fault turns away the right password too; the user name must be "admin".
    const bool refused = fault != nullptr && fault->kind == FaultKind::Refuse;
    if (refused || !request->hasBasicAuth || request->credentials != "admin:" + options_.password) {
        return Compose(std::move(reply), 401, std::string(kUnauthorizedBody), fault);
    }
    if (page == nullptr) {
        return Compose(std::move(reply), 404, std::string(kNotFoundBody), fault);
    }

    const std::size_t mark = request->target.find('?');
    const std::string_view query = mark == std::string::npos
                                       ? std::string_view{}
                                       : std::string_view(request->target).substr(mark + 1);
    switch (page->action) {
    case PageAction::Show:
        break;
    case PageAction::StoreWan:
        // Each WAN command replaces the previous one whole, without merging keys, and is marked
        // for the next restart; a wireless command is stored but changes nothing else.
        storedWan_ = ParseQuery(query);
        wanCommandPending_ = true;
        break;
    case PageAction::StoreWireless:
        storedWireless_ = ParseQuery(query);
        break;
    case PageAction::Restart:
        // Only a flag on the reply; the stored WAN settings are applied by FinishRestart.
        reply.restart = true;
        break;
    }
    return Compose(std::move(reply), 200, RenderBody(*page), fault);
}

void Router::FinishRestart() {
    // Without a new WAN command since the last restart, the WAN state stays as it was.
    if (!wanCommandPending_) {
        return;
    }
    wanCommandPending_ = false;
    const WanType* type =
        HasKey(storedWan_, "Wt") ? FindWanTypeByCode(ValueOf(storedWan_, "Wt")) : nullptr;
    // A missing Wt or an unknown code shows "Unknown" and keeps the WAN down. Example: Wt=0200 is
    // pppoe, which comes up only if "pppoe" is among the working types, then with gateway and DNS
    // from the options.
    activeType_ = type != nullptr ? std::string(type->label) : "Unknown";
    const bool works =
        type != nullptr && std::find(options_.workingTypes.begin(), options_.workingTypes.end(),
                                     type->name) != options_.workingTypes.end();
    wanUp_ = works;
    if (!works) {
        return;
    }
    if (type->name == "static") {
        // A static WAN uses what the user typed.
        activeGateway_ = ValueOf(storedWan_, "WG");
        activeDns_ = ValueOf(storedWan_, "ID00");
        const std::string second = ValueOf(storedWan_, "ID01");
        // With ID00 "A" and ID01 "B" the DNS shown is "A, B"; an empty ID01 leaves only ID00, and
        // a missing WG or ID00 gives an empty value.
        if (!second.empty()) {
            activeDns_ += ", " + second;
        }
    } else {
        // Every other type learns its settings from the provider: the lab's Internet side.
        activeGateway_ = options_.gateway;
        activeDns_ = options_.dns;
    }
}

std::string Router::RenderBody(const Page& page) const {
    std::string settings;
    // WAN lines come before wireless lines, each in the order the pairs were stored.
    for (const auto& [key, value] : storedWan_) {
        settings += "prim " + key + "=" + value + "<BR>\n";
    }
    for (const auto& [key, value] : storedWireless_) {
        settings += "wlap " + key + "=" + value + "<BR>\n";
    }
    const std::map<std::string, std::string> values = {
        {"detect", std::string(DetectMarker(options_.detect))},
        {"wan_link", wanUp_ ? "" : ",0000"},
        {"wan_type", activeType_},
        {"gateway", std::string(gateway())},
        {"dns", std::string(dns())},
        {"channel_mask", options_.channelMask},
        {"settings", settings},
    };
    return RenderTemplate(page.body, values);
}

unsigned Router::CountRequest(std::string_view page) {
    auto it = requestCounts_.find(page);
    if (it == requestCounts_.end()) {
        it = requestCounts_.emplace(std::string(page), 0).first;
    }
    // Counting starts at 1, so the first request of a page returns 1, as the #K of a fault
    // expects.
    return ++it->second;
}

const Fault* Router::FaultFor(std::string_view page, unsigned nth) const {
    // 3: this request of this page; 2: this page; 1: every web page.
    const auto rank = [&](const Fault& fault) {
        if (fault.kind == FaultKind::NoAnswer) {
            return 0;
        }
        if (fault.page.empty()) {
            return page != kDiscoveryPage ? 1 : 0;
        }
        if (fault.page != page) {
            return 0;
        }
        if (fault.nth == 0) {
            return 2;
        }
        return fault.nth == nth ? 3 : 0;
    };
    const Fault* best = nullptr;
    int bestRank = 0;
    for (const std::vector<Fault>* set : {&fileFaults_, &options_.faults}) {
        for (const Fault& fault : *set) {
            const int r = rank(fault);
            // Only a strictly higher rank replaces the best, so among equals the first found wins,
            // and file faults are searched first. Example: Hold for every page plus Cut@status#2
            // gives the second status request Cut (rank 3) and the first Hold (rank 1).
            if (r > bestRank) {
                best = &fault;
                bestRank = r;
            }
        }
    }
    return best;
}

bool Router::HasFault(FaultKind kind) const {
    // A fault's page and request number play no part here.
    const auto is = [kind](const Fault& fault) { return fault.kind == kind; };
    return std::any_of(options_.faults.begin(), options_.faults.end(), is) ||
           std::any_of(fileFaults_.begin(), fileFaults_.end(), is);
}

int Router::DelayFor(std::string_view page) const {
    int any = 0;
    for (const PageDelay& delay : options_.delays) {
        // An exact page name wins once reached; otherwise the last "*" entry applies, and a
        // request without a page name can get only "*". No match gives 0.
        if (!page.empty() && delay.page == page) {
            return delay.ms;
        }
        if (delay.page == "*") {
            any = delay.ms;
        }
    }
    return any;
}

Reply Router::Compose(Reply reply, int status, std::string body, const Fault* fault) const {
    // With no fault the kind is never read, since both uses below check fault first.
    const FaultKind kind = fault != nullptr ? fault->kind : FaultKind::Refuse;
    if (fault != nullptr && kind == FaultKind::Long) {
        // Pad the body, so the reply stays well-formed (its Content-Length counts the padding).
        const std::size_t target = fault->size == 0 ? kDefaultLongSize : fault->size;
        constexpr std::string_view open = "<!-- ";
        constexpr std::string_view close = " -->\n";
        // The padding is the target minus the unpadded reply and both comment markers; a reply
        // already that large gets just the markers. Example: the default 16384 and a 400-byte
        // reply give 15974 'x' characters.
        const std::size_t size = BuildReply(status, body).size() + open.size() + close.size();
        body.append(open);
        body.append(size < target ? target - size : 0, 'x');
        body.append(close);
    }
    reply.bytes = BuildReply(status, body);
    if (fault == nullptr) {
        return reply;
    }
    switch (kind) {
    case FaultKind::Cut: {
        const std::size_t keep =
            fault->size == 0 ? reply.bytes.size() / 2 : std::min(fault->size, reply.bytes.size());
        reply.bytes.resize(keep);
        break;
    }
    case FaultKind::Hold:
        reply.bytes.clear();
        reply.hold = true;
        break;
    case FaultKind::Garbage:
        reply.bytes = std::string(GarbageBytes());
        break;
    case FaultKind::Close:
        // Close sends nothing and sets no flag, unlike Hold and Reset.
        reply.bytes.clear();
        break;
    case FaultKind::Reset:
        reply.bytes.clear();
        reply.reset = true;
        break;
    case FaultKind::Linger:
        reply.linger = true;
        break;
    case FaultKind::Endless: {
        // No Content-Length: the body ends only when the connection does, which is never.
        const std::size_t length = reply.bytes.find("Content-Length: ");
        if (length != std::string::npos) {
            // Erases the header line with its CRLF; the other headers and the body stay.
            reply.bytes.erase(length, reply.bytes.find("\r\n", length) + 2 - length);
        }
        reply.endless = true;
        break;
    }
    case FaultKind::Long:
    case FaultKind::Refuse:
    case FaultKind::NoAnswer:
    case FaultKind::NoDiscovery:
    case FaultKind::Flood:
        break;
    }
    return reply;
}

} // namespace routersim
