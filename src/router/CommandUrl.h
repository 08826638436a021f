// The router's command and page URLs: a fixed template on the router's base URL, then
// key=value parameters. Values are percent-encoded where the router's query syntax would
// otherwise change their meaning; a URL that would not fit is never cut but refused.
#pragma once

#include "net/HttpRequest.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quvo {

// Longest URL a command may have: what the HTTP client's URL field holds.
inline constexpr std::size_t kMaxCommandUrl = kUrlField - 1;

// Length limits of the edit boxes whose texts go into commands (characters).
inline constexpr int kAddressFieldLength = 15;  // dotted quad
inline constexpr int kAccountFieldLength = 64;  // user names, accounts, servers, service
inline constexpr int kPasswordFieldLength = 64; // ISP passwords
inline constexpr int kSsidFieldLength = 32;
inline constexpr int kKeyFieldLength = 64;

// Bytes an encoded value of `characters` characters can take at most: 4 UTF-8 bytes per
// character, each written as %XX.
constexpr std::size_t MaxEncodedLength(int characters) {
    return static_cast<std::size_t>(characters) * 4 * 3;
}

// Appends `value` to `out`, percent-encoding space, '"', '#', '%', '&', '+', '=' and every
// byte outside 0x21..0x7E (as %XX, upper-case hex); every other byte is kept as typed.
void AppendQueryValue(std::string& out, std::string_view value);

class CommandUrl {
public:
    // The template with its "%s" replaced by the base URL (e.g. "http://192.168.0.1").
    CommandUrl(std::string_view templ, std::string_view baseUrl);

    // Fixed protocol text, appended as written.
    void Append(std::string_view text);
    // A key as written, then the value encoded.
    void AppendParameter(std::string_view key, std::string_view value);

    // False when the URL grew past kMaxCommandUrl: such a command must not be sent.
    bool fits() const { return text_.size() <= kMaxCommandUrl; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace quvo
