// The router's settings commands: the WAN connection (cgi-bin/prim), the wireless network
// (cgi-bin/wlap) and the restart (cgi-bin/rebo).
#pragma once

#include "router/CommandUrl.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;

namespace quvo {

class TMainForm;

// The edit boxes whose texts the WAN commands carry.
enum class WanField {
    StaticIp, StaticMask, StaticGateway, StaticDns1, StaticDns2,
    PppoeUser, PppoePassword, PppoeService,
    PptpIp, PptpMask, PptpServer, PptpAccount, PptpPassword,
    L2tpIp, L2tpMask, L2tpGateway, L2tpServer, L2tpAccount, L2tpPassword,
    BigPondAccount, BigPondPassword, BigPondServer,
    TeliaUser, TeliaPassword,
    Count
};
using WanFieldTexts = std::array<std::string, static_cast<std::size_t>(WanField::Count)>;

// The most characters a WAN field may hold (its edit box's limit): addresses hold a dotted
// quad, every other field a user name, password, server or service name.
int WanFieldLength(WanField field);

// The WAN command of a connection type (1 to 7) on the base URL; nothing for another type.
std::optional<CommandUrl> BuildWanCommand(std::int32_t wanType, std::string_view baseUrl,
                                          const WanFieldTexts& fields);

struct WirelessSettings {
    std::string ssid;
    std::string channel; // empty when no channel is selected
    int securityIndex = 0; // 0 none, 1 WEP 64 bit, 2 WPA-PSK; anything else counts as none
    std::string key;
};

struct WirelessCommand {
    CommandUrl url;
    std::uint32_t waitMs;
};
WirelessCommand BuildWirelessCommand(std::string_view baseUrl, const WirelessSettings& w);

// The form's edit box of a WAN field.
QLineEdit* WanFieldBox(TMainForm& form, WanField field);
// The texts of the form's WAN and wireless fields, as UTF-8.
WanFieldTexts ReadWanFields(TMainForm& form);
WirelessSettings ReadWirelessSettings(TMainForm& form);

// Sends the command of the chosen WAN type (2000 ms). False, with nothing sent and no flag
// set, for a type outside 1 to 7 or a command that does not fit.
bool SendWanSettings(TMainForm& form);
// Sends the wireless command (2000 ms, or 25000 ms with WPA-PSK).
bool SendWirelessSettings(TMainForm& form);
// Sends the restart command (2000 ms); after success waits 5000 ms more for the router.
bool RestartRouter();

} // namespace quvo
