// The proxy text rules. ProxyServerToUrl: "http://" and the "http=" entry up to its ";", or
// the whole text, cut to the 255-character field; an empty text is no proxy. ProxyHostPort:
// the result is a piece of the URL with no "@", "/", "?" or "#" in it, and for a URL written
// as "scheme://user:password@host:port/path" it is exactly "host:port" whenever the password
// cannot be read as a port (anything but digits before a "/", "?" or "#" in it). Input: the
// mode byte, then the text (or user, password and server, split at NUL bytes).
#include "FuzzInput.h"
#include "host/BrowserProxy.h"
#include "host/linux/DesktopProxy.h"

namespace {

void CheckServerToUrl(std::string_view value) {
    quvo::FixedText<256> url("stale");
    const bool ok = quvo::ProxyServerToUrl(value, url);
    const std::string_view text = value.substr(0, value.find('\0'));
    FUZZ_CHECK(ok == !text.empty());
    std::string want = "http://";
    if (const auto http = text.find("http="); http != std::string_view::npos) {
        const std::string_view entry = text.substr(http + 5);
        want += entry.substr(0, entry.find(';'));
    } else {
        want += text;
    }
    FUZZ_CHECK(url.view() == std::string_view(want).substr(0, url.capacity));
}

void CheckHostPort(std::string_view url) {
    const std::string server = quvo::ProxyHostPort(url);
    FUZZ_CHECK(url.find(server) != std::string_view::npos);
    FUZZ_CHECK(server.find_first_of("@/?#") == std::string::npos);
}

void CheckCredentialsDropped(fuzz::Input& in) {
    const std::string_view user = in.Until('\0');
    const std::string_view password = in.Until('\0');
    const std::string_view server = in.Rest();
    // A user name that opens with "[" reads as an IPv6 address by the URL rules.
    if (user.find_first_of(":@/?#[]") != std::string_view::npos ||
        password.find('@') != std::string_view::npos ||
        server.find_first_of("@/?#") != std::string_view::npos)
        return;
    const std::string url = "http://" + std::string(user) + ":" + std::string(password) + "@" +
                            std::string(server) + "/";
    CheckHostPort(url);
    // Digits before a "/" in the password make "user:digits" a server and port as the URL
    // rules read it; any other password never reaches the result.
    const std::string_view beforeCut = password.substr(0, password.find_first_of("/?#"));
    const bool readsAsPort = beforeCut.size() < password.size() &&
                             beforeCut.find_first_not_of("0123456789") == std::string_view::npos;
    if (!readsAsPort)
        FUZZ_CHECK(quvo::ProxyHostPort(url) == server);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.Byte();
    if (mode < 128) {
        const std::string_view text = in.Rest();
        CheckServerToUrl(text);
        CheckHostPort(text);
    } else {
        CheckCredentialsDropped(in);
    }
    return 0;
}
