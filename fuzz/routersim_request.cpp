// The router simulator's request parsing. First byte: the mode.
// - Raw bytes: the head length ends at a blank line; a parsed request line is
//   method, target and version put back together; Base64 decodes to three bytes per four
//   characters less the padding; percent-decoding only ever shortens; the query split gives
//   no more pairs than segments.
// - Round trip with the wizard's side: a GET with the input's target and credentials, written
//   as the wizard writes it (Base64Encode), parses back to the same target and credentials,
//   and two command parameters with any bytes, encoded by CommandUrl, split back unchanged.
#include "FuzzInput.h"
#include "cgi.h"
#include "http.h"
#include "net/HttpRequest.h"
#include "router/CommandUrl.h"

#include <algorithm>

namespace {

void CheckRaw(std::string_view bytes) {
    const std::size_t head = routersim::RequestHeadLength(bytes);
    if (head != std::string_view::npos) {
        FUZZ_CHECK(head <= bytes.size());
        const std::string_view h = bytes.substr(0, head);
        FUZZ_CHECK(h.ends_with("\r\n\r\n") || h.ends_with("\n\n"));
    }
    if (const auto request = routersim::ParseRequest(bytes)) {
        FUZZ_CHECK(!request->method.empty() && !request->target.empty());
        FUZZ_CHECK(request->method.find(' ') == std::string::npos);
        FUZZ_CHECK(request->version.starts_with("HTTP/"));
        FUZZ_CHECK(request->version.find(' ') == std::string::npos);
        const std::string line = request->method + " " + request->target + " " + request->version;
        FUZZ_CHECK(bytes.substr(0, bytes.find('\n')).find(line) != std::string_view::npos);
    }
    if (const auto decoded = routersim::Base64Decode(bytes)) {
        const auto padding = static_cast<std::size_t>(
            std::count(bytes.end() - std::min<std::size_t>(2, bytes.size()), bytes.end(), '='));
        FUZZ_CHECK(bytes.size() % 4 == 0);
        FUZZ_CHECK(decoded->size() == bytes.size() / 4 * 3 - padding);
    }
    const std::string plain = routersim::PercentDecode(bytes);
    FUZZ_CHECK(plain.size() <= bytes.size());
    if (bytes.find('%') == std::string_view::npos)
        FUZZ_CHECK(plain == bytes);
    const auto pairs = routersim::ParseQuery(bytes);
    FUZZ_CHECK(pairs.size() <=
               static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '&')) + 1);
}

void CheckRoundTrip(fuzz::Input& in) {
    const std::string target(in.Until('\0'));
    // The wizard always logs in as "admin" with the password it was given.
    const std::string credentials = "admin:" + std::string(in.Until('\0'));
    const std::string first(in.Until('\0'));
    const std::string second(in.Rest());

    // The request line and Authorization header as the wizard sends them.
    if (!target.empty() && target.find_first_of("\r\n") == std::string::npos) {
        const auto encoded = quvo::Base64Encode(credentials.c_str());
        FUZZ_CHECK(encoded.has_value());
        const std::string wire = "GET " + target + " HTTP/1.0\r\nHost: 192.168.0.1\r\n" +
                                 "Authorization: Basic " + *encoded + "\r\n\r\n";
        FUZZ_CHECK(routersim::RequestHeadLength(wire) == wire.size());
        const auto request = routersim::ParseRequest(wire);
        FUZZ_CHECK(request.has_value());
        FUZZ_CHECK(request->method == "GET" && request->target == target);
        FUZZ_CHECK(request->version == "HTTP/1.0");
        FUZZ_CHECK(request->hasBasicAuth && request->credentials == credentials);
    }

    // Any two values, encoded into a command URL, come back as sent.
    quvo::CommandUrl url("%s/quvo.cgi?rc=@&", "http://192.168.0.1");
    url.AppendParameter("ssid=", first);
    url.Append("&");
    url.AppendParameter("key=", second);
    const std::string& text = url.text();
    const auto pairs = routersim::ParseQuery(std::string_view(text).substr(text.find('?') + 1));
    FUZZ_CHECK(pairs.size() == 3);
    FUZZ_CHECK(pairs[0].first == "rc" && pairs[0].second == "@");
    FUZZ_CHECK(pairs[1].first == "ssid" && pairs[1].second == first);
    FUZZ_CHECK(pairs[2].first == "key" && pairs[2].second == second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    if (in.Byte() < 128)
        CheckRaw(in.Rest());
    else
        CheckRoundTrip(in);
    return 0;
}
