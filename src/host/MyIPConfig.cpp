#include "host/MyIPConfig.h"

#include "base/WaitPumping.h"
#include "host/linux/DhcpClient.h"
#include "host/linux/Ethtool.h"
#include "host/linux/Netlink.h"
#include "host/linux/NetworkManager.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

namespace quvo {
namespace {

constexpr const char* kNoAddress = "0.0.0.0";
constexpr std::uint32_t kRetryWaitMs = 1000;
constexpr int kAskServiceMs = 1000; // a lookup only reads; it does not wait long for that

// An interface that can be the cable to the router: it has a carrier and is no software
// bridge or tunnel.
bool IsAdapter(const hostnet::InterfaceFacts& f) {
    return f.carrier && !hostnet::IsSoftwareBridgeOrTunnel(f);
}

std::string Describe(const hostnet::InterfaceFacts& f) {
    std::string driver = hostnet::DriverName(f.name);
    if (!driver.empty())
        return driver;
    return f.kind.empty() ? f.linkType : f.kind;
}

std::string DhcpServerOf(const hostnet::InterfaceFacts& f) {
    std::string server =
        hostnet::RecordedDhcpServer(hostnet::DhcpClientSettingsFromEnvironment(), f.name, f.ipv4);
    if (server.empty())
        server = hostnet::NetworkManagerClient(QDBusConnection::systemBus(), kAskServiceMs)
                     .DhcpServer(f.name);
    return server;
}

// inet_addr's bytes as they lie in memory: network order, first octet first.
void ToBytes(const char* text, std::uint8_t out[4]) {
    const in_addr_t value = inet_addr(text);
    std::memcpy(out, &value, 4);
}

} // namespace

bool CMyIPConfig::LookupAdapter() {
    std::vector<hostnet::InterfaceFacts> interfaces;
    if (!hostnet::ReadInterfaces(interfaces))
        return false;
    std::erase_if(interfaces, [](const hostnet::InterfaceFacts& f) { return !IsAdapter(f); });
    if (interfaces.empty())
        return false;
    for (const hostnet::InterfaceFacts& f : interfaces) {
        name = f.name;
        description = Describe(f);
        dhcpEnabled = f.hasIpv4 && !f.ipv4Permanent ? 1 : 0;
        address = f.hasIpv4 ? f.ipv4 : kNoAddress;
        gateway = f.gateway.empty() ? kNoAddress : f.gateway;
        dhcpServer = dhcpEnabled ? DhcpServerOf(f) : std::string();
        if (address.view() != kNoAddress)
            break;
    }
    return address.view() != kNoAddress;
}

bool CMyIPConfig::FindPcAddress(std::uint16_t tries, std::uint8_t out[4]) {
    out[0] = 0;
    for (std::uint16_t i = 0; i < tries; ++i) {
        if (LookupAdapter()) {
            ToBytes(address.c_str(), out);
            return true;
        }
        WaitPumping(kRetryWaitMs);
    }
    return false;
}

bool CMyIPConfig::WaitForAddress(std::uint16_t tries) {
    for (std::uint16_t i = 0; i < tries; ++i) {
        if (LookupAdapter())
            return true;
        WaitPumping(kRetryWaitMs);
    }
    return false;
}

void CMyIPConfig::CopyName(FixedText<40>& out) const {
    out = name.view();
}

void CMyIPConfig::GetGateway(std::uint8_t out[4]) const {
    ToBytes(gateway.c_str(), out);
}

} // namespace quvo
