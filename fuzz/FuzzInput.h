// Shared pieces of the fuzz targets: a property check that stops the run with the failing
// input, and a reader that takes numbers and texts off the front of the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken property aborts; libFuzzer then saves the input as a crash.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, or 0 once the input is used up.
    std::uint8_t Byte() {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) << 16 | U16(); }

    // Up to `n` bytes.
    std::string_view Take(std::size_t n) {
        const std::string_view t = rest_.substr(0, n);
        rest_.remove_prefix(t.size());
        return t;
    }
    // The bytes up to the first `separator` (dropped), or all that is left.
    std::string_view Until(char separator) {
        const auto at = rest_.find(separator);
        const std::string_view t = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return t;
    }
    std::string_view Rest() {
        const std::string_view t = rest_;
        rest_ = {};
        return t;
    }

private:
    std::string_view rest_;
};

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive (ASCII letters only) search, on lower-cased copies of the whole texts.
inline std::size_t LowerFind(std::string_view text, std::string_view pattern) {
    std::string t(text);
    std::string p(pattern);
    for (char& c : t)
        c = LowerAscii(c);
    for (char& c : p)
        c = LowerAscii(c);
    return t.find(p);
}

} // namespace fuzz
