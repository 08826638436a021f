// Case-insensitive substring search over single-byte texts.
#pragma once

#include <cstddef>
#include <optional>

namespace quvo {

// Size of the work buffers: texts longer than kFindNoCaseBuffer - 1 characters are searched
// in their first kFindNoCaseBuffer - 1 characters only.
inline constexpr std::size_t kFindNoCaseBuffer = 11680;

// Position of the first match of `pattern` in `text`, ignoring case (C locale), or nothing.
// Both are NUL-terminated; a null pointer counts as an empty text.
std::optional<std::size_t> FindNoCase(const char* text, const char* pattern);

} // namespace quvo
