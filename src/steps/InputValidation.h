// The checks on the internet-setting page's fields before the page moves on, and the error
// marks that point at the fields that failed. A failed check says nothing else: the marks
// (and, for the wireless key, the key hint's error picture) are all the user sees.
#pragma once

#include <cstdint>

class QLineEdit;
class QWidget;

namespace quvo {

class TMainForm;

// Field checks on one edit box's text. "Printable" is 0x20 (space) to 0x7E (tilde); accented
// letters and control characters are not. Only IsIpAddressText changes the box.
bool IsPrintableText(const QLineEdit& edit); // not empty, all printable
bool IsPrintableOfLength(const QLineEdit& edit, std::uint16_t length);
bool IsPrintableInRange(const QLineEdit& edit, std::uint16_t minimum, std::uint16_t maximum);
bool IsOptionalPrintable(const QLineEdit& edit); // empty, or all printable
// A dotted IPv4 address as inet_addr reads it (decimal, octal or hexadecimal parts), with
// exactly three dots, at most 15 characters once leading and trailing blanks are trimmed,
// and not 255.255.255.255. On success the trimmed text is written back into the box.
bool IsIpAddressText(QLineEdit& edit);
// An address as above, or else a non-empty printable name (a server's host name).
bool IsAddressOrName(QLineEdit& edit);

// Tests every field of the WAN panel of the current connection type; the wireless page's
// network name and, when its key box is shown, the key. A failure marks each bad field,
// sets the internet step's failure flag and error 11000, and returns false.
bool ValidateWanPage(TMainForm& form);
bool ValidateWlanPage(TMainForm& form);

// At most this many marks are shown at once.
inline constexpr int kMaxErrorMarks = 10;

// Puts an error mark on `panel` at (left, top) in the panel's coordinates, unless the
// table of marks is full.
void AddErrorMark(QWidget* panel, int left, int top);
// Removes every mark.
void ClearErrorMarks();
// How many marks are shown, and the mark in a slot (nullptr when the slot is empty).
int ErrorMarkCount();
QWidget* ErrorMark(int slot);

} // namespace quvo
