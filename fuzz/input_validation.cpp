// The internet-setting page's text rules on any UTF-16 text (the input's bytes taken in
// pairs, lone surrogates included). The address rule is checked against a reader of its own
// for the four-part forms inet_addr takes (decimal, 0-led octal, 0x-led hexadecimal parts of
// at most 255): an accepted text is the trimmed input, is accepted again unchanged, and
// ParseAddress and the system's inet_aton agree on it.
#include "FuzzInput.h"
#include "steps/TextChecks.h"

#include <arpa/inet.h>
#include <optional>
#include <string>

namespace {

bool IsBlank(char16_t c) {
    return c <= 0x20;
}

// One part of a dotted address: its value, or nothing when it is not a number inet_aton
// reads whole.
std::optional<unsigned> ParsePart(std::string_view part) {
    if (part.empty() || part.front() < '0' || part.front() > '9')
        return std::nullopt;
    unsigned base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
        if (part.empty())
            return std::nullopt;
    } else if (part[0] == '0') {
        base = 8;
    }
    unsigned value = 0;
    for (const char c : part) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > 255)
            return std::nullopt;
    }
    return value;
}

bool IsFourPartAddress(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    for (const QChar c : text)
        if (c.unicode() > 0x7E)
            return false;
    const std::string_view t(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::size_t start = 0;
    bool allOnes = true;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? t.find('.', start) : t.size();
        if (dot == std::string_view::npos)
            return false;
        const auto value = ParsePart(t.substr(start, dot - start));
        if (!value)
            return false;
        allOnes = allOnes && *value == 255;
        start = dot + 1;
    }
    return !allOnes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));

    bool printable = true;
    for (const QChar c : text)
        printable = printable && c.unicode() >= 0x20 && c.unicode() <= 0x7E;
    FUZZ_CHECK(quvo::AllPrintable(text) == printable);

    const QString trimmed = quvo::TrimBlanks(text);
    FUZZ_CHECK(trimmed.isEmpty() ||
               (!IsBlank(trimmed.front().unicode()) && !IsBlank(trimmed.back().unicode())));
    // The trimmed text stands in the input after its leading blanks, with only blanks after it.
    qsizetype lead = 0;
    while (lead < text.size() && IsBlank(text[lead].unicode()))
        ++lead;
    FUZZ_CHECK(text.mid(lead, trimmed.size()) == trimmed);
    for (qsizetype i = lead + trimmed.size(); i < text.size(); ++i)
        FUZZ_CHECK(IsBlank(text[i].unicode()));

    const auto address = quvo::AddressTextOf(text);
    const bool want = !trimmed.isEmpty() && trimmed.size() <= 15 && IsFourPartAddress(trimmed);
    FUZZ_CHECK(address.has_value() == want);
    if (address) {
        FUZZ_CHECK(*address == trimmed);
        FUZZ_CHECK(quvo::AddressTextOf(*address) == address);
        in_addr parsed{};
        FUZZ_CHECK(inet_aton(address->toLatin1().constData(), &parsed) != 0);
        FUZZ_CHECK(parsed.s_addr != INADDR_NONE);
    }
    return 0;
}
