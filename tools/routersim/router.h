// The simulated router's behaviour, apart from its sockets: what each request gets back and
// what the stored settings do after a restart.
#pragma once

#include "options.h"
#include "pages.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace routersim {

struct Reply {
    std::string bytes;    // sent as they are, then the connection is closed
    bool hold = false;    // send nothing and keep the connection open
    bool restart = false; // restart once the reply is out
    int delayMs = 0;      // wait this long before the reply
    std::string page;     // name of the page that served it; empty when none did
};

using Settings = std::vector<std::pair<std::string, std::string>>;

class Router {
public:
    explicit Router(Options options);

    // Answers one request head (the bytes up to and including the blank line).
    Reply HandleRequest(std::string_view head);

    // Ends a restart: the stored WAN settings take effect.
    void FinishRestart();

    const Options& options() const { return options_; }
    bool wanUp() const { return wanUp_; }
    std::string_view gateway() const;
    std::string_view dns() const;
    const Settings& storedWan() const { return storedWan_; }
    const Settings& storedWireless() const { return storedWireless_; }

private:
    std::string RenderBody(const Page& page) const;
    const Fault* FaultFor(std::string_view page) const;
    int DelayFor(std::string_view page) const;
    Reply Compose(Reply reply, int status, std::string body, const Fault* fault) const;

    Options options_;
    bool wanUp_;
    std::string activeType_;    // label of the WAN type in use
    std::string activeGateway_; // shown while the WAN is up
    std::string activeDns_;     // shown while the WAN is up
    Settings storedWan_;        // query of the last WAN command
    Settings storedWireless_;   // query of the last wireless command
    bool wanCommandPending_ = false;
};

// Bytes sent by the "garbage" fault: not HTTP, though " 200" occurs in them.
std::string_view GarbageBytes();

} // namespace routersim
