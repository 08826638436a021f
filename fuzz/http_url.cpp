// ParseHttpUrl against a model of its rules: scheme "http://" in any case, a literal host
// copied as written into its 17-byte field, the path from the first "/" (or "/"), and a
// port read as strtol reads it and refused outside 0..65535. A failure leaves every output
// empty with port 80. Hosts that are names are not parsed here: they would be resolved over
// DNS, and nothing in a fuzz run may reach the network.
#include "FuzzInput.h"
#include "net/HttpRequest.h"

#include <cerrno>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser reads a NUL-terminated text; a heap copy lets ASan see any read past it.
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string_view text(url.c_str());

    constexpr std::string_view kScheme = "http://";
    bool scheme = text.size() >= kScheme.size();
    for (std::size_t i = 0; scheme && i < kScheme.size(); ++i)
        scheme = fuzz::LowerAscii(text[i]) == kScheme[i];
    const std::string_view rest = scheme ? text.substr(kScheme.size()) : std::string_view();
    if (scheme && (rest.empty() || rest.front() < '0' || rest.front() > '9'))
        return 0; // a name: it would go to the resolver

    quvo::HostText host("stale");
    quvo::PathText path("stale");
    std::uint16_t port = 1;
    const bool ok = quvo::ParseHttpUrl(url.c_str(), host, port, path);
    if (!ok) {
        FUZZ_CHECK(host.empty() && path.empty() && port == quvo::kDefaultHttpPort);
    }
    if (!scheme) {
        FUZZ_CHECK(!ok);
        return 0;
    }

    const std::size_t slash = rest.find('/');
    const std::string_view wantPath = slash == std::string_view::npos ? "/" : rest.substr(slash);
    std::string_view wantHost = rest.substr(0, slash);
    long wantPort = quvo::kDefaultHttpPort;
    if (const auto colon = wantHost.find(':'); colon != std::string_view::npos) {
        const std::string portText(wantHost.substr(colon + 1));
        wantPort = std::strtol(portText.c_str(), nullptr, 10);
        wantHost = wantHost.substr(0, colon);
    }
    const bool want = wantPort >= 0 && wantPort <= 65535 &&
                      wantPath.size() <= quvo::PathText::capacity &&
                      wantHost.size() <= quvo::HostText::capacity;
    FUZZ_CHECK(ok == want);
    if (ok) {
        FUZZ_CHECK(host.view() == wantHost);
        FUZZ_CHECK(path.view() == wantPath);
        FUZZ_CHECK(port == wantPort);
    }
    return 0;
}
