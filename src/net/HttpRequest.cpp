#include "net/HttpRequest.h"

#include "base/FindNoCase.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <system_error>
#include <thread>
#include <netinet/in.h>
#include <string_view>

namespace quvo {
namespace {

constexpr std::string_view kScheme = "http://";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, without a locale; a text shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The number after the colon, read as atol reads it; nothing when it is outside 0..65535.
std::optional<std::uint16_t> ReadPort(std::string_view text) {
    // Like atol, leading whitespace and one sign are skipped and reading stops at the first
    // non-digit, so "80abc" gives 80 and an empty text gives 0.
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits is refused before value can grow past
        // 65535 and overflow.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    // "-0" still reads as port 0; any other negative number is refused.
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The first IPv4 address of a host name as dotted-quad text.
bool ResolveName(const std::string& name, HostText& host) {
    if (name.empty()) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool ok = false;
    // Only the first address getaddrinfo returns is used.
    if (found->ai_addr != nullptr && found->ai_addr->sa_family == AF_INET) {
        sockaddr_in address{};
        std::memcpy(&address, found->ai_addr, sizeof address);
        // s_addr is in network order, so its bytes in memory already run in dotted-quad order,
        // e.g. 192, 168, 1, 1.
        const auto* octet = reinterpret_cast<const unsigned char*>(&address.sin_addr.s_addr);
        char text[kHostField];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", octet[0], octet[1], octet[2], octet[3]);
        host = text;
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}

// The same, with the resolver on a thread of its own: a dead DNS server can hold getaddrinfo
// for many seconds, and the caller keeps its window alive meanwhile. A resolver still running
// when the caller gives up finishes on its own and its result is dropped.
bool ResolveNameWhile(const std::string& name, HostText& host,
                      const std::function<bool()>& keepWaiting) {
    struct Resolution {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        HostText host;
    };
    // Held by a shared pointer and name copied into the lambda, so the detached resolver can still
    // write its result after this function has returned.
    auto state = std::make_shared<Resolution>();
    try {
        std::thread([state, name] {
            HostText found;
            const bool ok = ResolveName(name, found);
            const std::lock_guard<std::mutex> guard(state->lock);
            state->ok = ok;
            state->host = found.view();
            state->finished = true;
            state->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread to be had: the name counts as unresolved
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(state->lock);
            // Waits at most 10 ms per round; the lock is released before keepWaiting runs, so the
            // resolver is never blocked while the caller processes its events.
            if (state->done.wait_for(guard, std::chrono::milliseconds(10),
                                     [&] { return state->finished; })) {
                if (state->ok)
                    host = state->host.view();
                return state->ok;
            }
        }
        // A false from keepWaiting returns at once; the resolver thread keeps running and its
        // result is discarded.
        if (!keepWaiting())
            return false;
    }
}

} // namespace

bool ParseHttpUrl(const char* url, HostText& host, std::uint16_t& port, PathText& path,
                  const std::function<bool()>& keepWaiting) {
    port = kDefaultHttpPort;
    host.clear();
    path.clear();
    const std::string_view text = url != nullptr ? std::string_view(url) : std::string_view();
    if (!StartsWithNoCase(text, kScheme)) {
        return false;
    }
    const std::string_view rest = text.substr(kScheme.size());
    // A host starting with a digit is copied as it stands without resolving, so a name that begins
    // with a digit is never looked up.
    const bool literal = !rest.empty() && IsDigit(rest.front());

    // The first '/' starts the path, so a colon after it is never read as a port.
    const std::size_t slash = rest.find('/');
    const std::string_view pathPart = slash == std::string_view::npos ? "/" : rest.substr(slash);
    std::string_view hostPart = rest.substr(0, slash);
    std::uint16_t portNumber = kDefaultHttpPort;
    // Only the first colon splits off the port; a port outside 0..65535 fails the whole URL.
    if (const std::size_t colon = hostPart.find(':'); colon != std::string_view::npos) {
        const auto number = ReadPort(hostPart.substr(colon + 1));
        if (!number) {
            return false;
        }
        portNumber = *number;
        hostPart = hostPart.substr(0, colon);
    }
    // Checked before any lookup, so a path that is too long fails without touching the resolver.
    if (pathPart.size() > PathText::capacity) {
        return false;
    }
    HostText address;
    if (literal) {
        if (hostPart.size() > HostText::capacity) {
            return false;
        }
        address = hostPart;
    } else if (keepWaiting ? !ResolveNameWhile(std::string(hostPart), address, keepWaiting)
                           : !ResolveName(std::string(hostPart), address)) {
        return false;
    }
    // The outputs are written only once every step has succeeded.
    host = address;
    path = pathPart;
    port = portNumber;
    return true;
}

// True when the reply starts with "HTTP" (any case) and " <code>" occurs anywhere in it, e.g.
// "HTTP/1.0 200 OK" for 200.
bool ReplyHasStatus(const char* reply, int code) {
    // strnlen reads at most 4 bytes, so a reply shorter than "HTTP" is never read past its NUL.
    if (reply == nullptr || !StartsWithNoCase(std::string_view(reply, strnlen(reply, 4)), "HTTP")) {
        return false;
    }
    char status[16];
    std::snprintf(status, sizeof status, " %d", code);
    return FindNoCase(reply, status).has_value();
}

// Appends name, value and CR LF after the text already in request. Room is needed for both texts,
// the two line-end bytes and the NUL: with size 16 and 5 used, name and value may total at most 8
// bytes. A buffer with no NUL within size is refused; any refusal leaves the buffer unchanged.
bool AppendHeaderLine(char* request, std::size_t size, const char* name, const char* value) {
    if (request == nullptr || size == 0) {
        return false;
    }
    const std::string_view n = name != nullptr ? name : "";
    const std::string_view v = value != nullptr ? value : "";
    const std::size_t used = strnlen(request, size);
    if (used == size || used + n.size() + v.size() + 2 >= size) {
        return false;
    }
    char* at = request + used;
    std::memcpy(at, n.data(), n.size());
    at += n.size();
    std::memcpy(at, v.data(), v.size());
    at += v.size();
    *at++ = '\r';
    *at++ = '\n';
    *at = '\0';
    return true;
}

// Encodes up to the first NUL with the standard alphabet and '=' padding; null gives nothing and
// an empty text gives an empty string. Every 3 bytes give 4 characters; a trailing single byte
// gives 2 and "==", two bytes give 3 and "=". Example: "user:pw" has 7 bytes, and its last byte
// 'w' becomes "dw==".
std::optional<std::string> Base64Encode(const char* text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text == nullptr) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Each byte is promoted to int before shifting, and the group holds exactly 24 bits.
        const unsigned group = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    if (size - i == 1) {
        const unsigned group = in[i] << 16;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += "==";
    } else if (size - i == 2) {
        const unsigned group = in[i] << 16 | in[i + 1] << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += '=';
    }
    return out;
}

bool ExtractBrValue(const char* marker, const char* text, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return false;
    }
    out[0] = '\0';
    if (marker == nullptr || text == nullptr) {
        return false;
    }
    const auto at = FindNoCase(text, marker);
    if (!at) {
        return false;
    }
    const auto br = FindNoCase(text + *at, "<BR>");
    if (!br) {
        return false;
    }
    const std::size_t markerSize = std::strlen(marker);
    // A marker that overlaps its own "<BR>" (a marker ending in "<BR") leaves nothing between.
    const std::size_t length = *br > markerSize ? *br - markerSize : 0;
    // Cut to fit with its NUL: with outSize 4, a 7-character value keeps 3 characters.
    const std::size_t kept = length < outSize - 1 ? length : outSize - 1;
    std::memcpy(out, text + *at + markerSize, kept);
    out[kept] = '\0';
    return true;
}

} // namespace quvo
