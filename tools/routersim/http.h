// The little HTTP/1.0 that the router's web server speaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace routersim {

struct Request {
    std::string method;
    std::string target;        // path and query as sent
    std::string version;       // "HTTP/1.0", "HTTP/1.1"
    bool hasBasicAuth = false; // an "Authorization: Basic ..." header that decoded
    std::string credentials;   // the decoded "user:password"
};

// Length of the request head (up to and including the blank line), or npos while it is
// incomplete.
std::size_t RequestHeadLength(std::string_view bytes);

// Parses a request head. The target is everything between the first and the last space of the
// request line, so a value with a space in it stays in the target. Empty when the request
// line is malformed.
std::optional<Request> ParseRequest(std::string_view head);

// Standard Base64 (RFC 4648) with padding; empty when the text is not valid Base64.
std::optional<std::string> Base64Decode(std::string_view text);

// A whole reply: status line, headers, blank line, body. Content-Length is sent with status
// 200 only, so that no number in an error reply can read as " 200".
std::string BuildReply(int status, std::string_view body);

} // namespace routersim
