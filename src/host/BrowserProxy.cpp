#include "host/BrowserProxy.h"

#include "host/linux/DesktopProxy.h"

#include <string>

namespace quvo {

bool ProxyServerToUrl(std::string_view value, FixedText<256>& url) {
    value = value.substr(0, value.find('\0'));
    std::string text = "http://";
    const auto http = value.find("http=");
    if (http != std::string_view::npos) {
        const std::string_view rest = value.substr(http + 5);
        text += rest.substr(0, rest.find(';'));
    } else if (value.empty()) {
        url = text;
        return false;
    } else {
        text += value;
    }
    url = text;
    return true;
}

void ReadBrowserProxy(bool& proxyOn, FixedText<256>& proxyUrl) {
    proxyOn = false;
    proxyUrl.clear();
    const DesktopProxySetting setting = ReadDesktopProxySetting();
    if (!setting.enabled)
        return;
    FixedText<512> server;
    if (setting.server.size() > FixedText<512>::capacity)
        return; // does not fit the 512-byte "ProxyServer" text: a failed read
    server = setting.server;
    if (ProxyServerToUrl(server.view(), proxyUrl))
        proxyOn = true;
    else
        proxyUrl.clear(); // no proxy is on, so no URL either
}

} // namespace quvo
