// The code a phone scans to join the wireless network the router took in this run: the
// record of what the router accepted, the Wi-Fi join text, and its QR code as an image.
#pragma once

#include "router/RouterCommands.h"

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

namespace quvo {

// The wireless settings of the last wireless command the router accepted in this run.
struct AcceptedWireless {
    std::string ssid;
    int securityIndex = 0; // 0 none, 1 WEP 64 bit, 2 WPA-PSK; anything else counts as none
    std::string key;
};

// Keeps `sent` as the accepted network when the router took it, and forgets any earlier
// one when it did not: the join code never shows settings the router refused.
void RecordAcceptedWireless(const WirelessSettings& sent, bool accepted);
// The accepted network, or nothing before a wireless command succeeded.
const std::optional<AcceptedWireless>& AcceptedWirelessNetwork();

// The Wi-Fi join text phones read from a QR code: "WIFI:T:WPA;S:<ssid>;P:<key>;;", T:WEP
// for the 64-bit key, "WIFI:T:nopass;S:<ssid>;;" without security; backslash, semicolon,
// comma, colon and double quote in the name and key are escaped with a backslash.
std::string WifiJoinText(const AcceptedWireless& network);

// The QR code of `text` (byte mode, error correction level M) drawn black on white with a
// quiet zone of 4 modules, each module the same whole number of pixels, as large as fits in
// `maxSide` pixels. A null image when the text cannot be encoded or does not fit.
QImage RenderQrCode(std::string_view text, int maxSide);

} // namespace quvo
