// Fixed-size, NUL-terminated single-byte text: a longer text is cut to the field.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quvo {

template <std::size_t N> class FixedText {
    static_assert(N >= 1, "a text field holds at least its terminating NUL");

public:
    static constexpr std::size_t capacity = N - 1; // characters that fit before the NUL

    FixedText() { buf_.fill('\0'); }
    FixedText(std::string_view text) { assign(text); } // NOLINT: implicit on purpose

    // Copies the text up to its first NUL, cut to the field's capacity.
    FixedText& assign(std::string_view text) {
        const auto nul = text.find('\0');
        if (nul != std::string_view::npos)
            text = text.substr(0, nul);
        const std::size_t n = std::min(text.size(), capacity);
        if (n > 0) // an empty view may carry no pointer at all, which memcpy must not get
            std::memcpy(buf_.data(), text.data(), n);
        std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(n), buf_.end(), '\0');
        return *this;
    }
    FixedText& operator=(std::string_view text) { return assign(text); }

    void clear() { buf_.fill('\0'); }
    bool empty() const { return buf_[0] == '\0'; }
    std::size_t size() const { return std::strlen(buf_.data()); }
    const char* c_str() const { return buf_.data(); }
    std::string_view view() const { return {buf_.data(), size()}; }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, N> buf_;
};

} // namespace quvo
