// The simulated router's behaviour, apart from its sockets: what each request gets back and
// what the stored settings do after a restart.
#pragma once

#include "options.h"
#include "pages.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace routersim {

struct Reply {
    std::string bytes;    // sent as they are, then the connection is closed
    bool hold = false;    // send nothing and keep the connection open
    bool linger = false;  // after the bytes, keep the connection open until the client closes
    bool endless = false; // after the bytes, padding without end
    bool reset = false;   // send nothing and reset the connection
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

    // Counts one more request of page (a page name, or "discovery" for a discovery datagram)
    // and returns its number, from 1.
    unsigned CountRequest(std::string_view page);
    // The fault that meets request number nth of page: one for that request wins over one for
    // the page, which wins over one for every web page; at the same rank a fault from the
    // fault file wins over a command-line one. Null when none does. No-answer is never
    // returned: it acts on the listening socket.
    const Fault* FaultFor(std::string_view page, unsigned nth) const;
    // Replaces the faults read from the fault file; the command-line ones stay.
    void SetFileFaults(std::vector<Fault> faults) { fileFaults_ = std::move(faults); }
    const std::vector<Fault>& fileFaults() const { return fileFaults_; }
    // True when a fault of this kind is set, from either source.
    bool HasFault(FaultKind kind) const;

    const Options& options() const { return options_; }
    bool wanUp() const { return wanUp_; }
    std::string_view gateway() const;
    std::string_view dns() const;
    const Settings& storedWan() const { return storedWan_; }
    const Settings& storedWireless() const { return storedWireless_; }

private:
    std::string RenderBody(const Page& page) const;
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
    std::vector<Fault> fileFaults_;
    std::map<std::string, unsigned, std::less<>> requestCounts_;
};

// Bytes sent by the "garbage" fault: not HTTP, though " 200" occurs in them.
std::string_view GarbageBytes();

} // namespace routersim
