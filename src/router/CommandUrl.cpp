/*
 * Builds router URLs: the constructor splices the base URL into the template's first "%s", Append
 * adds text unchanged, and AppendParameter adds a key followed by its percent-encoded value.
 */
#include "router/CommandUrl.h"

namespace quvo {

void AppendQueryValue(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // Example: "a b" gives "a%20b", and a UTF-8 "é" (bytes C3 A9) gives "%C3%A9".
        const bool plain = c >= 0x21 && c <= 0x7E && c != '"' && c != '#' && c != '%' &&
                           c != '&' && c != '+' && c != '=';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

CommandUrl::CommandUrl(std::string_view templ, std::string_view baseUrl) {
    const auto at = templ.find("%s");
    // A template without "%s" is used as written, and the base URL is dropped.
    if (at == std::string_view::npos) {
        text_ = templ;
        return;
    }
    text_.reserve(templ.size() + baseUrl.size());
    // Only the first "%s" is replaced; any later one stays literal.
    text_.append(templ.substr(0, at)).append(baseUrl).append(templ.substr(at + 2));
}

void CommandUrl::Append(std::string_view text) {
    text_ += text;
}

void CommandUrl::AppendParameter(std::string_view key, std::string_view value) {
    text_ += key;
    AppendQueryValue(text_, value);
}

} // namespace quvo
