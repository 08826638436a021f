// The system's DHCP client, run by the TCP/IP repair on one interface, and the DHCP server
// that a client recorded in its lease file.
//
// Settings (environment variables):
//   QUVO_DHCP_CLIENT       auto (default), dhclient or udhcpc: which client the repair runs;
//                          auto takes dhclient when it is installed, else busybox udhcpc
//   QUVO_DHCLIENT          the dhclient program (default /usr/sbin/dhclient, /sbin/dhclient)
//   QUVO_DHCLIENT_SCRIPT   dhclient's script (-sf); default dhclient's own
//   QUVO_UDHCPC            the udhcpc program, or busybox (default /usr/sbin/udhcpc,
//                          /sbin/udhcpc, /usr/bin/busybox, /bin/busybox)
//   QUVO_UDHCPC_SCRIPT     udhcpc's script (-s); default /etc/udhcpc/default.script or
//                          /usr/share/udhcpc/default.script; udhcpc is not used without one
//   QUVO_DHCP_STATE_DIR    folder of the client's lease and pid files (default
//                          /run/quvo-setup for root, else $XDG_RUNTIME_DIR/quvo-setup)
// Program and script paths must be absolute; another value counts as unset.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quvo::hostnet {

enum class DhcpClientChoice { Auto, Dhclient, Udhcpc };

struct DhcpClientSettings {
    DhcpClientChoice choice = DhcpClientChoice::Auto;
    std::vector<std::string> dhclientPrograms;
    std::string dhclientScript;
    std::vector<std::string> udhcpcPrograms;
    std::vector<std::string> udhcpcScripts;
    std::string stateDir;
};

DhcpClientSettings DhcpClientSettingsFromEnvironment();

// The command line that starts the chosen client on the interface, kept in the foreground
// of its own process so that it can be watched; nothing when no usable client is
// installed. Its lease and pid files are in the state folder.
std::optional<std::vector<std::string>> DhcpClientCommand(const DhcpClientSettings& settings,
                                                          const std::string& interfaceName);

// True when everything the client needs is there before anything is changed: a client
// program, a state folder of this user (made when missing), and the capabilities it must be
// given (see Privileges.h).
bool DhcpClientReady(const DhcpClientSettings& settings, const std::string& interfaceName);

// Stops the client that an earlier repair left on the interface (known by its pid file;
// a pid file that names any other process stops nothing), then starts the chosen one,
// detached from this process (a session of its own), with the capabilities it needs and its
// output discarded. The client's pid, or 0 when it could not be started.
int StartDhcpClient(const DhcpClientSettings& settings, const std::string& interfaceName);

// True while the process runs (an ended one that nobody reaped does not count).
bool ClientRunning(int pid);

// Stops the repair's clients on the interface, known by their pid files as above.
void StopDhcpClient(const DhcpClientSettings& settings, const std::string& interfaceName);

// The DHCP server of the last lease in a dhclient lease file's text for this interface and
// address ("option dhcp-server-identifier"), or empty.
std::string DhcpServerFromLeases(std::string_view leases, std::string_view interfaceName,
                                 std::string_view address);

// The DHCP server recorded for the interface's current address in the lease files of the
// repair's own client and of the system's dhclient (/var/lib/dhcp), or empty.
std::string RecordedDhcpServer(const DhcpClientSettings& settings, const std::string& interfaceName,
                               const std::string& address);

} // namespace quvo::hostnet
