/*
 * Holds the simulated router's pages and WAN types as constant tables and answers lookups on them.
 * FindPage maps a request target to a table entry by exact path and, where the entry demands it,
 * by the query's rf value. RenderTemplate fills a body with values the caller supplies. The WAN
 * type lookups match a type's code or its command-line name. Every function returns a pointer or
 * span into static tables, so results stay valid for the whole run and nothing here is mutated.
 */
#include "pages.h"

#include "cgi.h"

#include <array>

namespace routersim {

namespace {

// Placeholders filled by the router's state:
//   {detect}        detected WAN type marker: "-1,000", "2,000", "1,000" or empty
//   {wan_link}      ",0000" while the WAN side is down, else empty
//   {wan_type}      label of the WAN type in use
//   {gateway}       WAN gateway, "0.0.0.0" while the WAN side is down
//   {dns}           DNS server(s), "0.0.0.0" while the WAN side is down
//   {channel_mask}  allowed channels as a hexadecimal mask
//   {settings}      the stored commands, one "<BR>" line per key
// Keep the markers above out of the fixed text: the wizard searches whole replies for them.
constexpr std::string_view kRootBody = "<HTML><HEAD><TITLE>Quvo Broadband Router</TITLE></HEAD>\n"
                                       "<BODY>\n"
                                       "Quvo Broadband Router<BR>\n"
                                       "<A HREF=\"quvo.htm?rc=&rf=0004\">Setup</A><BR>\n"
                                       "</BODY></HTML>\n";

// {detect} and {wan_link} sit inside quoted script strings, so an empty value leaves an empty
// string literal in place.
constexpr std::string_view kLoginBody = "<HTML><HEAD><TITLE>Quvo Setup</TITLE></HEAD>\n"
                                        "<BODY>\n"
                                        "<SCRIPT>\n"
                                        "var wanDetect = \"{detect}\";\n"
                                        "var wanLink = \"{wan_link}\";\n"
                                        "</SCRIPT>\n"
                                        "Login OK<BR>\n"
                                        "</BODY></HTML>\n";

constexpr std::string_view kStatusBody = "<HTML><HEAD><TITLE>WAN Status</TITLE></HEAD>\n"
                                         "<BODY>\n"
                                         "Connection Type={wan_type}<BR>\n"
                                         "Gateway={gateway}<BR>\n"
                                         "Domain Name Server={dns}<BR>\n"
                                         "</BODY></HTML>\n";

constexpr std::string_view kSysinfoBody =
    "<HTML><HEAD><TITLE>System Information</TITLE></HEAD>\n"
    "<BODY>\n"
    "<SCRIPT>\n"
    "var sysinfo = \"A-String:V=1.00;R=EU;C={channel_mask};\";\n"
    "</SCRIPT>\n"
    "Firmware 1.00<BR>\n"
    "</BODY></HTML>\n";

constexpr std::string_view kSettingsBody = "<HTML><HEAD><TITLE>Stored Settings</TITLE></HEAD>\n"
                                           "<BODY>\n"
                                           "WAN Type={wan_type}<BR>\n"
                                           "{settings}"
                                           "</BODY></HTML>\n";

constexpr std::string_view kCommandBody = "<HTML><BODY>Settings accepted<BR></BODY></HTML>\n";

constexpr std::string_view kRestartBody = "<HTML><BODY>Restarting<BR></BODY></HTML>\n";

// FindPage returns the first entry that matches, so order matters only among entries sharing a
// path; both /quvo.htm entries demand an rf value, so a /quvo.htm request without rf=0004 or
// rf=0020 matches neither.
constexpr std::array kPages = {
    Page{"root", "/", "", PageAction::Show, kRootBody},
    Page{"login", "/quvo.htm", "0004", PageAction::Show, kLoginBody},
    Page{"status", "/quvo.htm", "0020", PageAction::Show, kStatusBody},
    Page{"sysinfo", "/sysinfo.htm", "", PageAction::Show, kSysinfoBody},
    Page{"settings", "/settings.htm", "", PageAction::Show, kSettingsBody},
    Page{"prim", "/cgi-bin/prim", "", PageAction::StoreWan, kCommandBody},
    Page{"wlap", "/cgi-bin/wlap", "", PageAction::StoreWireless, kCommandBody},
    Page{"rebo", "/cgi-bin/rebo", "", PageAction::Restart, kRestartBody},
};

// Codes are compared with the Wt value of a stored WAN command; names are the ones given on the
// command line.
constexpr std::array kWanTypes = {
    WanType{"dynamic", "0100", "Dynamic IP"}, WanType{"static", "0000", "Static IP"},
    WanType{"pppoe", "0200", "PPPoE"},        WanType{"pptp", "0300", "PPTP"},
    WanType{"l2tp", "0700", "L2TP"},          WanType{"bigpond", "0101", "BigPond"},
    WanType{"telia", "0104", "Telia"},
};

} // namespace

std::span<const Page> Pages() {
    return kPages;
}

const Page* FindPage(std::string_view target) {
    // Everything before the first '?' is the path; with no '?' the whole target is the path and
    // the query is empty.
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query =
        mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
    for (const Page& page : kPages) {
        if (page.path != path) {
            continue;
        }
        // An entry without rf accepts any query, including none.
        if (page.rf.empty()) {
            return &page;
        }
        // Any rf pair in the query may match, not only the first. Example: "/quvo.htm?rc=&rf=0020"
        // has path "/quvo.htm"; the login entry wants 0004 and is skipped, the status entry wants
        // 0020 and is returned.
        for (const auto& [key, value] : ParseQuery(query)) {
            if (key == "rf" && value == page.rf) {
                return &page;
            }
        }
    }
    return nullptr;
}

bool IsPageName(std::string_view name) {
    for (const Page& page : kPages) {
        if (page.name == name) {
            return true;
        }
    }
    return false;
}

std::string RenderTemplate(std::string_view body,
                           const std::map<std::string, std::string>& values) {
    std::string out;
    // The extra 64 is only a starting size; the string still grows as values are appended.
    out.reserve(body.size() + 64);
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t open = body.find('{', pos);
        if (open == std::string_view::npos) {
            break;
        }
        // An opening brace with no closing brace after it ends the scan, and the rest of the body
        // is copied as it is.
        const std::size_t close = body.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        const auto it = values.find(std::string(body.substr(open + 1, close - open - 1)));
        // An unknown key copies text up to and including the '{' and resumes just after it, so a
        // later '{' inside the braces can still start a key.
        if (it == values.end()) {
            out.append(body.substr(pos, open + 1 - pos));
            pos = open + 1;
            continue;
        }
        // Example: body "a{x}b{y}" with only x known, as "1", gives "a1b{y}": "a" and "1" are
        // appended, then "b{" for the unknown y, then the tail "y}".
        out.append(body.substr(pos, open - pos));
        out.append(it->second);
        pos = close + 1;
    }
    out.append(body.substr(pos));
    return out;
}

std::span<const WanType> WanTypes() {
    return kWanTypes;
}

// Linear search returning the first type whose code matches, or null when none does.
const WanType* FindWanTypeByCode(std::string_view code) {
    for (const WanType& type : kWanTypes) {
        if (type.code == code) {
            return &type;
        }
    }
    return nullptr;
}

const WanType* FindWanTypeByName(std::string_view name) {
    for (const WanType& type : kWanTypes) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

} // namespace routersim
