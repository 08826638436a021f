// The wire format of the wizard's HTTP requests, as plain functions on NUL-terminated texts:
// splitting an "http://" URL, the success test on a reply, the request-line builder, Base64
// for Basic authentication, and the extractor of a value that ends at "<BR>".
#pragma once

#include "base/FixedText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quvo {

// Field sizes of a request (each includes the terminating NUL).
// The URL holds the router's longest command with every value at its field's limit and
// percent-encoded (see router/CommandUrl.h), so a command is never cut.
inline constexpr std::size_t kUrlField = 4096;          // at most 4095 characters
inline constexpr std::size_t kCredentialsField = 50;   // the Base64 form of user ":" password
inline constexpr std::size_t kHostField = 17;          // dotted quad, at most 16 characters
inline constexpr std::size_t kPathField = kUrlField;    // path and query
inline constexpr std::size_t kRequestBuffer = kPathField + 512; // the whole request
inline constexpr std::size_t kReplyBuffer = 8760;      // the raw reply and its terminating NUL
inline constexpr std::size_t kMaxCredentialsText = 36; // user ":" password; Base64 is 48

inline constexpr std::uint16_t kDefaultHttpPort = 80;

using HostText = FixedText<kHostField>;
using PathText = FixedText<kPathField>;

// Splits "http://HOST[:PORT][/PATH]" (scheme compared without regard to case).
// - A host that begins with a decimal digit is a literal address and is copied unchanged; any
//   other host is a name, resolved to its first IPv4 address ("%d.%d.%d.%d").
// - path: from the first "/" after "http://" to the end (query included), "/" when none.
// - port: 80, or the number after a ":" in the host part, read as C's atol reads it (leading
//   white space, an optional sign, digits up to the first non-digit).
// Fails, leaving the outputs empty (port 80), when the scheme is not "http://", the literal host
// does not fit its 17-byte field, the path does not fit its field, the name is empty or
// does not resolve, or the port is outside 0..65535 (it would otherwise wrap to another port).
// With keepWaiting, a name is resolved on a thread of its own while the caller calls
// keepWaiting about every 10 ms (to keep a window's events flowing); keepWaiting returning
// false gives up (the parse fails) without waiting for the resolver.
bool ParseHttpUrl(const char* url, HostText& host, std::uint16_t& port, PathText& path,
                  const std::function<bool()>& keepWaiting = {});

// True when the reply begins with "HTTP" (any case) and " <code>" occurs anywhere in it, found
// with FindNoCase. A null reply fails.
bool ReplyHasStatus(const char* reply, int code);

// Appends name, value and CR LF to the NUL-terminated text in request (size bytes in all).
// When the result would not fit, request stays as it was and the result is false.
bool AppendHeaderLine(char* request, std::size_t size, const char* name, const char* value);

// The standard Base64 form (RFC 4648, "+/" alphabet, "=" padding, no line breaks) of the text up
// to its first NUL, taken as unsigned octets. A null text gives no result.
std::optional<std::string> Base64Encode(const char* text);

// Finds marker in text (any case) and then "<BR>" (any case) from there; out gets the characters
// between the end of the marker and that "<BR>", cut to outSize - 1 characters. False, with out
// empty, when either is missing (or out has no room at all).
bool ExtractBrValue(const char* marker, const char* text, char* out, std::size_t outSize);

template <std::size_t N>
bool ExtractBrValue(const char* marker, const char* text, FixedText<N>& out) {
    char value[N] = {};
    const bool found = ExtractBrValue(marker, text, value, N);
    out = value;
    return found;
}

} // namespace quvo
