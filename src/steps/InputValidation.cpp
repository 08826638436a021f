/*
 * Checks the internet-setting page's edit boxes and puts a small mark on the panel beside each box
 * that fails. ValidateWanPage picks the field list by the stored WAN type, and MarkFailures runs
 * each field through Passes, which dispatches to the text checks. ValidateWlanPage checks the
 * network name and, when shown, the key. Any failure stores the failure flag and error 11000
 * through Fail. Marks sit in one static table of at most ten guarded pointers and stay until
 * ClearErrorMarks runs or their panel is destroyed.
 */
#include "steps/InputValidation.h"

#include "app/MainFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "state/ErrorCode.h"
#include "state/WizardState.h"
#include "steps/TextChecks.h"
#include "ui/Image.h"
#include "ui_MainForm.h"

#include <QLineEdit>
#include <QPointer>
#include <array>

namespace quvo {
namespace {

// One field of a WAN panel: its box, its check, and the top of its mark.
enum class Check { Address, AddressOrName, Printable, OptionalPrintable };
// A mark's left edge is always 0 in the panel; markTop places it beside its box, the tops going 28
// apart down each panel.
struct Field {
    QLineEdit* box;
    Check check;
    int markTop;
};

bool Passes(QLineEdit& box, Check check) {
    switch (check) {
    case Check::Address:
        return IsIpAddressText(box);
    case Check::AddressOrName:
        return IsAddressOrName(box);
    case Check::Printable:
        return IsPrintableText(box);
    case Check::OptionalPrintable:
        return IsOptionalPrintable(box);
    }
    // Reached only by a Check value outside the four cases, which counts as a failure.
    return false;
}

// Every field is tested with no stop at the first failure, so each bad box gets its own mark: a
// bad mask and gateway on the static panel add marks at tops 128 and 156.
bool MarkFailures(QWidget* panel, std::initializer_list<Field> fields) {
    bool ok = true;
    for (const Field& f : fields) {
        if (!Passes(*f.box, f.check)) {
            AddErrorMark(panel, 0, f.markTop);
            ok = false;
        }
    }
    return ok;
}

// Only stores the failure; no dialog opens, as kErrInputInvalid's table entry is shown in place.
void Fail() {
    WizardState& s = wizardState();
    s.internetStepFailed = true;
    s.errorCode = kErrInputInvalid;
}

// The marks now shown. A mark belongs to the main window (through its panel), so a window
// that goes away takes its marks with it and the table's guarded pointers become empty.
struct ErrorMarks {
    // Slots fill in order from 0; `count` is the next free slot and drops only in ClearErrorMarks.
    std::array<QPointer<kit::Image>, kMaxErrorMarks> marks{};
    int count = 0;
};

ErrorMarks& errorMarks() {
    static ErrorMarks table;
    return table;
}

} // namespace

bool IsPrintableText(const QLineEdit& edit) {
    const QString text = edit.text();
    return !text.isEmpty() && AllPrintable(text);
}

bool IsPrintableOfLength(const QLineEdit& edit, std::uint16_t length) {
    const QString text = edit.text();
    return text.size() == length && AllPrintable(text);
}

bool IsPrintableInRange(const QLineEdit& edit, std::uint16_t minimum, std::uint16_t maximum) {
    const QString text = edit.text();
    // Both bounds are inclusive: with 8 and 63, lengths 8 and 63 pass and 7 fails.
    return text.size() >= minimum && text.size() <= maximum && AllPrintable(text);
}

bool IsOptionalPrintable(const QLineEdit& edit) {
    return AllPrintable(edit.text());
}

bool IsIpAddressText(QLineEdit& edit) {
    const auto text = AddressTextOf(edit.text());
    if (!text)
        return false;
    if (edit.text() != *text)
        edit.setText(*text);
    return true;
}

bool IsAddressOrName(QLineEdit& edit) {
    // Blank-only text must fail here, since spaces are printable and IsPrintableText would accept
    // it.
    if (TrimBlanks(edit.text()).isEmpty())
        return false;
    // The address test runs first, so an address is trimmed in the box while a name is kept as
    // typed.
    return IsIpAddressText(edit) || IsPrintableText(edit);
}

bool ValidateWanPage(TMainForm& form) {
    auto* ui = form.ui();
    using C = Check;
    bool ok = true;
    switch (wizardState().wanType) {
    case kWanStatic:
        // IsIpAddressText also trims boxes that pass, so validating can change their text.
        ok = MarkFailures(ui->ISWANStaticPL, {{ui->StaticIPEB, C::Address, 100},
                                              {ui->StaticMaskEB, C::Address, 128},
                                              {ui->StaticGatewayEB, C::Address, 156},
                                              {ui->StaticDNS1EB, C::Address, 184},
                                              {ui->StaticDNS2EB, C::Address, 212}});
        break;
    case kWanPppoe:
        ok = MarkFailures(ui->ISWANPPPoEPL, {{ui->PPPoEUsernameEB, C::Printable, 100},
                                             {ui->PPPoEPasswordEB, C::Printable, 128},
                                             {ui->ISWANPPPoEServiceEB, C::OptionalPrintable, 156}});
        break;
    case kWanPptp:
        ok = MarkFailures(ui->ISWANPPTPPL, {{ui->ISWANPPTPIPEB, C::Address, 100},
                                            {ui->ISWANPPTPMaskEB, C::Address, 128},
                                            {ui->ISWANPPTPServerIPEB, C::Address, 156},
                                            {ui->ISWANPPTPAccountEB, C::Printable, 184},
                                            {ui->ISWANPPTPPasswordEB, C::Printable, 212}});
        break;
    case kWanL2tp:
        ok = MarkFailures(ui->ISWANL2TPPL, {{ui->ISWANL2TPIPEB, C::Address, 85},
                                            {ui->ISWANL2TPMaskEB, C::Address, 113},
                                            {ui->ISWANL2TPGatewayEB, C::Address, 141},
                                            {ui->ISWANL2TPServerIPEB, C::AddressOrName, 169},
                                            {ui->ISWANL2TPAccountEB, C::Printable, 197},
                                            {ui->ISWANL2TPPasswordEB, C::Printable, 225}});
        break;
    case kWanBigPond:
        ok = MarkFailures(ui->ISWANBigPondPL,
                          {{ui->ISWANBigPondAccountEB, C::Printable, 100},
                           {ui->ISWANBigPondPasswordEB, C::Printable, 128},
                           {ui->ISWANBigPondServerEB, C::OptionalPrintable, 156}});
        break;
    case kWanTelia:
        ok = MarkFailures(ui->ISWANTeliaPL, {{ui->ISWANTeliaUsernameEB, C::Printable, 100},
                                             {ui->ISWANTeliaPasswordEB, C::Printable, 128}});
        break;
    default: // Dynamic, the transient "other" and unknown types have no fields
        break;
    }
    if (!ok)
        Fail();
    return ok;
}

bool ValidateWlanPage(TMainForm& form) {
    auto* ui = form.ui();
    bool ok = true;
    // The network name must be 1 to 32 printable characters.
    if (!IsPrintableInRange(*ui->WLANSSIDEB, 1, 32)) {
        AddErrorMark(ui->ISWLANPL, 0, 55);
        ok = false;
    }
    // The box's own flag: the page may lie behind another while this runs.
    if (ui->WLANKeyEB->isVisibleTo(ui->ISWLANPL)) {
        bool keyOk = true;
        // Index 0 (no security) has no key to test. Index 1 needs exactly 5 characters and index 2
        // needs 8 to 63. A bad key also loads the key description's error picture.
        switch (ui->WLANSecurityCB->currentIndex()) {
        case 1:
            keyOk = IsPrintableOfLength(*ui->WLANKeyEB, 5);
            if (!keyOk)
                bitmaps::LoadWepKeyDescription(form, false);
            break;
        case 2:
            keyOk = IsPrintableInRange(*ui->WLANKeyEB, 8, 63);
            if (!keyOk)
                bitmaps::LoadWpaKeyDescription(form, false);
            break;
        default:
            break;
        }
        if (!keyOk) {
            AddErrorMark(ui->ISWLANPL, 0, 215);
            ok = false;
        }
    }
    if (!ok)
        Fail();
    return ok;
}

// The mark is a child of `panel`, so it is destroyed with the panel and its slot then reads
// nullptr; once ten marks are shown, a new one is dropped without notice.
void AddErrorMark(QWidget* panel, int left, int top) {
    ErrorMarks& t = errorMarks();
    if (t.count >= kMaxErrorMarks)
        return;
    auto* mark = new kit::Image(panel);
    // Stored before the count rises, so slot count-1 holds the newest mark.
    t.marks[static_cast<std::size_t>(t.count)] = mark;
    mark->move(left, top);
    mark->setTransparent(true);
    mark->setAutoSize(true);
    mark->setArtwork(QStringLiteral(":/artwork/input_err_mark.pixels"));
    mark->resize(12, 12);
    mark->setAccessibleName(QStringLiteral("Input error"));
    mark->setVisible(true);
    mark->raise();
    ++t.count;
}

void ClearErrorMarks() {
    ErrorMarks& t = errorMarks();
    // Slots emptied by a panel's destruction give nullptr, and deleting nullptr does nothing.
    t.count = 0;
    for (QPointer<kit::Image>& mark : t.marks) {
        delete mark.data();
        mark = nullptr;
    }
}

// A mark destroyed with its panel still counts here until ClearErrorMarks.
int ErrorMarkCount() {
    return errorMarks().count;
}

QWidget* ErrorMark(int slot) {
    // Slots outside 0 to 9 give nullptr rather than indexing the array.
    if (slot < 0 || slot >= kMaxErrorMarks)
        return nullptr;
    return errorMarks().marks[static_cast<std::size_t>(slot)].data();
}

} // namespace quvo
