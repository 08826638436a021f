/*
 * Reads and writes the HTTP/1.0 of the simulated router. RequestHeadLength tells when received
 * bytes hold a whole head, ParseRequest splits its request line and decodes a Basic Authorization
 * header with Base64Decode, and BuildReply makes one string of status line, headers and body.
 * Header names and the auth scheme are compared without case, and Trim removes blanks and a
 * trailing CR so lines ending in CRLF or a bare LF read the same.
 */
#include "http.h"

#include <cctype>

namespace routersim {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A trailing '\r' is stripped too, since lines are split at '\n' and CRLF lines keep their CR.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Gives 0..63 in the standard alphabet and -1 for anything else, including '=', which Base64Decode
// handles itself.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Statuses not listed still get a reason phrase, "Error", so the status line is always complete.
std::string_view ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 501:
        return "Not Implemented";
    default:
        return "Error";
    }
}

} // namespace

std::size_t RequestHeadLength(std::string_view bytes) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end != std::string_view::npos) {
        // E.g. "GET / HTTP/1.0\r\n\r\n": the blank line begins at 14, giving a head of 18 bytes.
        return end + 4;
    }
    // Tolerate clients that end lines with a bare LF.
    const std::size_t bare = bytes.find("\n\n");
    return bare == std::string_view::npos ? std::string_view::npos : bare + 2;
}

std::optional<Request> ParseRequest(std::string_view head) {
    const std::size_t lineEnd = head.find('\n');
    if (lineEnd == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view line = Trim(head.substr(0, lineEnd));
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // Two distinct spaces are needed; a line with only one has no version.
    if (first == std::string_view::npos || last == first) {
        return std::nullopt;
    }
    Request request;
    request.method = std::string(line.substr(0, first));
    // E.g. "GET /a b HTTP/1.1" gives the target "/a b".
    request.target = std::string(line.substr(first + 1, last - first - 1));
    request.version = std::string(line.substr(last + 1));
    // Only the first five characters are compared, so any version text after "HTTP/" is accepted.
    if (request.method.empty() || request.target.empty() ||
        request.version.compare(0, 5, "HTTP/") != 0) {
        return std::nullopt;
    }

    std::size_t pos = lineEnd + 1;
    while (pos < head.size()) {
        std::size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        const std::string_view header = head.substr(pos, end - pos);
        pos = end + 1;
        // Only Authorization headers matter; any other header, or a line without ':', is skipped.
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos ||
            !EqualNoCase(Trim(header.substr(0, colon)), "Authorization")) {
            continue;
        }
        std::string_view value = Trim(header.substr(colon + 1));
        const std::size_t space = value.find(' ');
        if (space == std::string_view::npos || !EqualNoCase(value.substr(0, space), "Basic")) {
            continue;
        }
        // The first Basic header ends the search: if it does not decode, hasBasicAuth stays false
        // even when a later header would decode.
        if (auto decoded = Base64Decode(Trim(value.substr(space + 1)))) {
            request.hasBasicAuth = true;
            request.credentials = std::move(*decoded);
        }
        break;
    }
    return request;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Only padded Base64 is accepted; an empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // '=' counts as padding only in the last group and only in its third or fourth place,
            // so "A===" fails when Base64Value rejects the second '='.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) {
                return std::nullopt; // data after padding
            }
            values[k] = Base64Value(c);
            if (values[k] < 0) {
                return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits; e.g. "YWI=" gives 24, 22, 8 and 0, whose top two bytes
        // are 97 and 98, "ab", and one padding drops the third byte.
        const unsigned group =
            (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
            (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        out.push_back(static_cast<char>((group >> 16) & 0xFF));
        if (padding < 2) {
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
        }
        if (padding < 1) {
            out.push_back(static_cast<char>(group & 0xFF));
        }
    }
    return out;
}

std::string BuildReply(int status, std::string_view body) {
    // The status line always says HTTP/1.0, whatever version the request named.
    std::string reply = "HTTP/1.0 " + std::to_string(status) + " ";
    reply.append(ReasonPhrase(status));
    reply.append("\r\nServer: quvo-routersim\r\n");
    if (status == 401) {
        reply.append("WWW-Authenticate: Basic realm=\"Quvo Router\"\r\n");
    }
    reply.append("Content-Type: text/html\r\n");
    if (status == 200) {
        reply.append("Content-Length: " + std::to_string(body.size()) + "\r\n");
    }
    // With Connection: close and no Content-Length, an error body ends where the connection
    // closes.
    reply.append("Connection: close\r\n\r\n");
    reply.append(body);
    return reply;
}

} // namespace routersim
