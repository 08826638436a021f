// The text rules behind the internet-setting page's field checks, on plain strings so they
// need no edit box. "Printable" is 0x20 (space) to 0x7E (tilde); a blank is any character up
// to 0x20.
#pragma once

#include <QString>
#include <optional>

namespace quvo {

bool AllPrintable(const QString& text);
// The text without its leading and trailing blanks.
QString TrimBlanks(const QString& text);
// A dotted IPv4 address as inet_addr reads it (decimal, octal or hexadecimal parts), with
// exactly three dots, at most 15 characters once trimmed, and not 255.255.255.255: the
// trimmed text; nothing for any other text.
std::optional<QString> AddressTextOf(const QString& text);

} // namespace quvo
