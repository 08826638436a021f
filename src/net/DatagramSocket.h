// A thin layer over Linux's IPv4 datagram sockets for router discovery and the DHCP probe:
// create, set options, tie to an adapter, send, wait for and read one datagram, close. It also
// names the adapter used when the caller gives none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace quvo::udp {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// A new IPv4 datagram socket (not inherited by child programs), or kNoSocket.
SocketHandle CreateSocket();

// Sets a SOL_SOCKET option (SO_BROADCAST, SO_REUSEADDR) to the integer 1.
bool EnableOption(SocketHandle sock, int option);

// Sends and receives only through the named interface, so a limited broadcast leaves by that
// adapter even when no route covers it (a fixed address on another network, or none at all).
// The name must fit an interface name (at most 15 characters) and name an existing interface.
bool TieToInterface(SocketHandle sock, const std::string& name);

// Binds to a port on all local addresses.
bool BindPort(SocketHandle sock, std::uint16_t port);

bool SendTo(SocketHandle sock, const void* data, std::size_t size, const sockaddr_in& to);

// Waits up to timeoutMs for one datagram and reads it into buffer (a longer datagram is cut to
// size). Returns its length (0 for an empty datagram), or -1 when none came in time or the
// socket failed. A signal does not shorten the wait.
long ReceiveOne(SocketHandle sock, void* buffer, std::size_t size, int timeoutMs,
                sockaddr_in& from);

// Closes the socket if one is open and leaves kNoSocket behind.
void CloseSocket(SocketHandle& sock);

// The adapter used when none is named: the first interface in index order that is not a
// loopback, or an empty text when there is none.
std::string FirstNetworkInterface();

} // namespace quvo::udp
