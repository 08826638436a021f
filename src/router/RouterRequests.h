// Every request to the router's web server: one fresh HTTP worker per request, run for a
// fixed wait (the whole wait always elapses), then a verdict; and the requests that only
// ask the router something.
#pragma once

#include "base/FixedText.h"
#include "net/HTTPCTrd.h"
#include "router/CommandUrl.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quvo {


// The areas of the wizard that each keep the request they have under way.
enum class RequestSlot { InstallProbe, WanDetect, Settings, Status };

// What the router reports about the WAN connection type it detected.
enum class DetectedWanType { NotDetected, Pppoe, Dynamic, NoReading };

// Runs one GET as "admin" with `password` in `slot` and waits `waitMs`. When it succeeded
// and `reply` is given, the reply is copied there (NUL-terminated). Returns whether the
// request succeeded within the wait.
bool RunRouterRequest(RequestSlot slot, std::string_view url, std::string_view password,
                      std::uint32_t waitMs, ReplyBuffer* reply = nullptr);

// The router's web server accepts the password (1000 ms); else install step failed, 10030.
bool ProbeRouterHttp(std::string_view baseUrl, std::string_view password);
// The login page answers (1300 ms; else 10090) and reports no WAN failure (else 10040).
bool CheckRouterLogin(std::string_view baseUrl, std::string_view password);
// The WAN type the router detected, from its login page (1500 ms); sets no flag or code.
DetectedWanType ReadDetectedWanType();
// Reads a WAN-detection reply: "-1,000" not detected, else "2,000" PPPoE, else "1,000"
// dynamic, else no reading.
DetectedWanType DetectedWanTypeOf(const char* reply);
// Sends a command and waits `waitMs`; a successful reply alone means true. A failure (or a
// command too long to send) sets internet step failed and 11010.
bool SendRouterCommand(const CommandUrl& url, std::string_view password, std::uint32_t waitMs);
// Fetches a page (1000 ms) into `out` (empty text on failure); a failure sets internet step
// failed and 11010.
bool FetchRouterPage(std::string_view url, std::string_view password, ReplyBuffer& out);

// The network-status page's login check (1200 ms): false with status step failed and 12000
// when no reply came, 12020 when it reports the WAN side down.
bool StatusLoginCheck(std::string_view baseUrl, std::string_view password);
// Reads the router's WAN status page (1000 ms) into the gateway and the first DNS server.
// True when the gateway holds no "0.0.0.0" and the DNS text is a list ("A, B") or an
// address. No reply: false, status step failed, 12000, both texts empty. A value longer than
// its 16-character field is no usable value (left empty), never cut into another address.
bool ReadWanStatus(std::string_view baseUrl, std::string_view password,
                   FixedText<17>& wanGateway, FixedText<17>& dnsServer);
// The status page's value texts as ReadWanStatus reads them from a reply.
bool WanStatusOf(const char* reply, FixedText<17>& wanGateway, FixedText<17>& dnsServer);
// Opens a TCP connection to the proxy of the URL, in the status page's slot; true when it
// opened. The window's events keep flowing while the name resolves and the connection waits.
bool TestProxyConnection(std::string_view proxyUrl);

// The last login-page reply that CheckRouterLogin read, and the last WAN-detection reply.
const char* LoginReply();
const char* WanDetectReply();

} // namespace quvo
