#include "steps/TextChecks.h"

#include <arpa/inet.h>

namespace quvo {
namespace {

constexpr int kMaxAddressLength = 15;

bool IsPrintable(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}

bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

bool AllPrintable(const QString& text) {
    for (QChar c : text)
        if (!IsPrintable(c))
            return false;
    return true;
}

QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && IsBlank(text[first]))
        ++first;
    while (end > first && IsBlank(text[end - 1]))
        --end;
    return text.mid(first, end - first);
}

std::optional<QString> AddressTextOf(const QString& input) {
    const QString text = TrimBlanks(input);
    if (text.isEmpty() || text.size() > kMaxAddressLength)
        return std::nullopt;
    // inet_addr stops reading at a blank and ignores what follows ("1.2.3.4 x"); such a text
    // is not an address and would reach the router as typed.
    for (QChar c : text)
        if (IsBlank(c))
            return std::nullopt;
    if (inet_addr(text.toUtf8().constData()) == INADDR_NONE)
        return std::nullopt;
    if (text.count(QLatin1Char('.')) != 3)
        return std::nullopt;
    return text;
}

} // namespace quvo
