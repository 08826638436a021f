// The router's web pages and CGI programs as plain data, and the WAN types it knows.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace routersim {

enum class PageAction {
    Show,          // render the body and reply
    StoreWan,      // store the query as the WAN settings, then reply
    StoreWireless, // store the query as the wireless settings, then reply
    Restart,       // reply, then restart with the stored settings
};

struct Page {
    std::string_view name; // used by --delay and --fault
    std::string_view path; // request path without the query, compared exactly
    std::string_view rf;   // required value of the query key "rf"; empty: any query
    PageAction action;
    std::string_view body; // HTML with {placeholders}
};

std::span<const Page> Pages();

// The page that serves a request target ("/path?query"), or null.
const Page* FindPage(std::string_view target);

// True when name is a page name of the table.
bool IsPageName(std::string_view name);

// Replaces each "{key}" of the template whose key is in values; other text stays as it is.
std::string RenderTemplate(std::string_view body, const std::map<std::string, std::string>& values);

struct WanType {
    std::string_view name;  // command-line name
    std::string_view code;  // value of "Wt" in the WAN command
    std::string_view label; // shown on the status page
};

std::span<const WanType> WanTypes();
const WanType* FindWanTypeByCode(std::string_view code);
const WanType* FindWanTypeByName(std::string_view name);

} // namespace routersim
