/*
 * Lowers ASCII letters of both texts into per-thread fixed buffers and searches the copies with
 * string_view::find. An empty or null pattern therefore matches at 0, and a pattern longer than
 * the cut text never matches.
 */
#include "base/FindNoCase.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quvo {
namespace {

// Lower-cased copy of a NUL-terminated text, cut to the work buffer.
std::string_view LowerCopy(const char* text, char (&buffer)[kFindNoCaseBuffer]) {
    std::size_t n = 0;
    if (text != nullptr) {
        while (n < kFindNoCaseBuffer - 1 && text[n] != '\0') {
            const char c = text[n];
            buffer[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            ++n;
        }
    }
    buffer[n] = '\0';
    return {buffer, n};
}

} // namespace

std::optional<std::size_t> FindNoCase(const char* text, const char* pattern) {
    // The buffers are per thread so concurrent callers cannot overwrite each other's copies; the
    // views point into them.
    static thread_local char textBuf[kFindNoCaseBuffer];
    static thread_local char patternBuf[kFindNoCaseBuffer];
    const std::string_view t = LowerCopy(text, textBuf);
    const std::string_view p = LowerCopy(pattern, patternBuf);
    const auto pos = t.find(p);
    if (pos == std::string_view::npos)
        return std::nullopt;
    return pos;
}

} // namespace quvo
