/*
 * Decodes URL query strings: ParseQuery splits at '&' and the first '=' and passes each key and
 * value through PercentDecode, which reads the two digits after a '%' with HexDigit.
 */
#include "cgi.h"

namespace routersim {

namespace {

// Returns 0..15 for one hexadecimal digit, or -1 so the caller leaves a malformed escape
// untouched.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size ensures both digits exist; a "%4" at the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // E.g. "%2F": 2 * 16 + 15 = 47, the '/' character; i then skips the two digits.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    // <= lets the last segment, which has no '&' after it, be read; pos then passes the end and
    // the loop stops.
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view segment = query.substr(pos, end - pos);
        // E.g. "a=1&&b" gives (a, 1) and (b, ""), the empty middle segment dropped; "k=a=b" gives
        // (k, a=b).
        if (!segment.empty()) {
            const std::size_t eq = segment.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(PercentDecode(segment), std::string{});
            } else {
                pairs.emplace_back(PercentDecode(segment.substr(0, eq)),
                                   PercentDecode(segment.substr(eq + 1)));
            }
        }
        pos = end + 1;
    }
    return pairs;
}

} // namespace routersim
