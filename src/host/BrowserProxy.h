// The browser's proxy: whether the desktop's setting names a proxy server, and the URL
// ("http://" followed by the HTTP proxy's host and port) that the network-status step tries to
// connect to. Nothing is written, and nothing is kept between runs.
#pragma once

#include "base/FixedText.h"

#include <string_view>

namespace quvo {

// Reads the desktop's proxy setting afresh. `proxyOn` is true when a proxy is on and its server
// could be read; `proxyUrl` is then the URL, and empty otherwise. A server text longer than
// 511 characters cannot be read (no proxy).
void ReadBrowserProxy(bool& proxyOn, FixedText<256>& proxyUrl);

// Turns a "ProxyServer" text into the URL: "http://" followed by the text of the "http=" entry
// (up to the next ";") when there is one, else by the whole text. False when the text is
// empty. A URL longer than the field is cut; the connection test then fails on it.
bool ProxyServerToUrl(std::string_view value, FixedText<256>& url);

} // namespace quvo
