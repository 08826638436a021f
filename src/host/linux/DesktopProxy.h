// The desktop's proxy setting, as the two facts that the browser proxy detection reads: whether
// a proxy is on, and its server text ("host:port" for one server, or "http=host:port;..." with
// one entry per protocol). GNOME's manual proxy wins when it is set; else the http_proxy (or
// HTTP_PROXY) environment variable gives the single server. Proxy passwords are never read:
// GNOME's authentication keys are not asked for, and the user and password in a proxy URL are
// dropped before anything is kept.
#pragma once

#include <string>
#include <string_view>

namespace quvo {

struct DesktopProxySetting {
    bool enabled = false; // a proxy is on ("ProxyEnable" non-zero)
    std::string server;   // the "ProxyServer" text; may be empty
};

DesktopProxySetting ReadDesktopProxySetting();

// GNOME's setting, read with the gsettings command when it is installed: true when its mode is
// "manual"; `server` then lists each of the http, https, ftp and socks proxies whose host is
// set, as "http=host:port;https=host:port;ftp=host:port;socks=host:port" (the port is left out
// when it is 0, GNOME's "none").
bool ReadGnomeManualProxy(std::string& server);

// The host and port of a proxy URL such as "http://user:secret@proxy:3128/": the scheme, the
// user information (up to the last "@" before the path, query or fragment) and any path, query
// or fragment are dropped. A password with an unencoded "/", "?" or "#" is dropped whole too.
std::string ProxyHostPort(std::string_view url);

} // namespace quvo
