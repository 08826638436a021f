// Query decoding as the router's CGI programs do it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace routersim {

// Replaces each "%XY" (two hexadecimal digits, either case) by its octet. A "%" that is not
// followed by two hexadecimal digits stays as it is; "+" stays "+".
std::string PercentDecode(std::string_view text);

// Splits a query at "&" into key/value pairs, split at the first "=", both percent-decoded,
// in the order they were sent. Empty segments are skipped; a segment without "=" gives an
// empty value.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

} // namespace routersim
