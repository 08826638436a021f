// The internet-setting page's input checks on the real form: the field checks, the marks each
// page check puts at its fields, the key hint's error pictures, and the table of marks.
#include "state/ErrorCode.h"
#include "steps/InputValidation.h"
#include "support/Wizard.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quvo::test {
namespace {

// Checks the internet-setting page's input rules on real line edits and on a shown form.
// RunValidator maps each V value to one field check, and FieldChecks runs a table of texts through
// them, checking both the verdict and whether the check rewrote the box. The page tests set the
// shared wizard state and the box texts, run ValidateWanPage or ValidateWlanPage, and compare the
// tops of the error marks those checks add with the fields' places. The marks live in one table
// outside any window, so the PageChecks fixture clears it before and after each test and between
// cases.
enum class V { Printable, OptionalPrintable, Length5, Range8To63, Address, AddressOrName };

// One row of FieldChecks: the check to run, the box's text, the expected verdict and the expected
// text afterwards.
struct FieldCase {
    V validator;
    const char* text; // UTF-8
    bool passes;
    const char* after; // the box's text afterwards; nullptr: unchanged
};

// Runs the check that v names on box and returns its verdict; each check takes the box itself, so
// it can also rewrite the box's text.
bool RunValidator(V v, QLineEdit& box) {
    switch (v) {
    case V::Printable:
        return IsPrintableText(box);
    case V::OptionalPrintable:
        return IsOptionalPrintable(box);
    case V::Length5:
        return IsPrintableOfLength(box, 5);
    case V::Range8To63:
        return IsPrintableInRange(box, 8, 63);
    case V::Address:
        return IsIpAddressText(box);
    case V::AddressOrName:
        return IsAddressOrName(box);
    }
    // Reached only for a value outside the enum, which then counts as a failed check.
    return false;
}

TEST(FieldChecks, PassOrFailAsTheRulesSay) {
    // One under and one over the upper bound of Range8To63: 63 characters pass, 64 fail.
    const std::string s63(63, 'k');
    const std::string s64(64, 'k');
    // Printable as the rows show: blanks and signs such as ~ & = # % + pass, a tab or an accented
    // letter fails. Length counts characters, so four letters and an accented one make five and
    // still fail Length5 for the accent. The 16-character address row fails, and hex or
    // leading-zero parts pass kept as typed.
    const FieldCase cases[] = {
        {V::Printable, "   ", true, nullptr}, // blanks count and are printable
        {V::Printable, "", false, nullptr},
        {V::Printable, "us\xc3\xa9r", false, nullptr}, // accented letter
        {V::Printable, "a\tb", false, nullptr},
        {V::Printable, "~ &=#%+", true, nullptr},
        {V::OptionalPrintable, "", true, nullptr},
        {V::OptionalPrintable, "\xc3\xa9", false, nullptr},
        {V::Length5, "abcd", false, nullptr},
        {V::Length5, "ab de", true, nullptr},
        {V::Length5, "abcdef", false, nullptr},
        {V::Length5, "abcd\xc3\xa9", false, nullptr},
        {V::Range8To63, "1234567", false, nullptr},
        {V::Range8To63, "12345678", true, nullptr},
        {V::Range8To63, s63.c_str(), true, nullptr},
        {V::Range8To63, s64.c_str(), false, nullptr},
        {V::Address, "0.0.0.0", true, nullptr},
        {V::Address, "255.255.255.255", false, nullptr},
        {V::Address, " 192.168.0.1 ", true, "192.168.0.1"},
        {V::Address, "\t10.1.2.3\t", true, "10.1.2.3"},
        {V::Address, "192.168.0", false, nullptr}, // parses, but only two dots
        {V::Address, "1.2.3.4.5", false, nullptr},
        {V::Address, "1.2.3.256", false, nullptr},
        {V::Address, "0x0A.0.0.1", true, "0x0A.0.0.1"},
        {V::Address, "010.0.0.1", true, "010.0.0.1"},
        {V::Address, "192.168.000.0001", false, nullptr}, // 16 characters
        {V::Address, "1.2.3.4 x", false, nullptr},        // a blank inside: not an address
        {V::Address, "", false, nullptr},
        {V::Address, "   ", false, nullptr},
        {V::Address, "router", false, nullptr},
        {V::AddressOrName, "vpn.example.com", true, nullptr},
        {V::AddressOrName, " 10.0.0.1 ", true, "10.0.0.1"},
        {V::AddressOrName, "  ", false, nullptr},
        {V::AddressOrName, "", false, nullptr},
        {V::AddressOrName, "s\xc3\xa9rveur", false, nullptr},
    };
    for (const FieldCase& c : cases) {
        QLineEdit box;
        // A new box per row, so no rewrite carries over; the limit of 100 is above every text
        // here, so setText keeps each one whole.
        box.setMaxLength(100);
        box.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(RunValidator(c.validator, box), c.passes)
            << static_cast<int>(c.validator) << " '" << c.text << "'";
        // A check that trims may change only the blanks: the text must match after, or the input
        // when after is nullptr.
        EXPECT_EQ(box.text(), QString::fromUtf8(c.after ? c.after : c.text)) << c.text;
    }
}

class PageChecks : public ::testing::Test {
protected:
    // Showing the wizard builds the form and its panels; marks left by an earlier test are cleared
    // so slot 0 holds this test's first mark.
    void SetUp() override {
        w.Show();
        ClearErrorMarks();
    }
    // The table outlives this fixture's window, so its marks are removed here rather than left for
    // the next test.
    void TearDown() override { ClearErrorMarks(); }

    // Where the marks are: panel and top of each, in slot order.
    std::vector<int> MarkTops(QWidget* panel) {
        // Reads slots 0 to ErrorMarkCount() - 1; each mark must sit in panel at x 0 and not be
        // hidden. With no marks the panel is never looked at, so nullptr serves for a passing
        // case.
        std::vector<int> tops;
        for (int i = 0; i < ErrorMarkCount(); ++i) {
            QWidget* mark = ErrorMark(i);
            EXPECT_NE(mark, nullptr);
            // A null slot is reported by the check above and skipped, so the remaining slots are
            // still read.
            if (mark == nullptr)
                continue;
            EXPECT_EQ(mark->parentWidget(), panel);
            EXPECT_EQ(mark->x(), 0);
            EXPECT_FALSE(mark->isHidden());
            tops.push_back(mark->y());
        }
        return tops;
    }
    Ui::MainForm* ui() { return w.ui(); }

    Wizard w;
};

TEST_F(PageChecks, EachWanPanelMarksItsEmptyFieldsAtTheirPlaces) {
    struct Case {
        std::int32_t wanType;
        QWidget* panel;
        std::vector<int> tops; // every field emptied
    };
    // Tops run 28 apart from the panel's first field, 100 on most panels and 85 on L2TP's; Dynamic
    // and Other have no fields, so their pages pass with no mark and no panel.
    const Case cases[] = {
        {kWanStatic, ui()->ISWANStaticPL, {100, 128, 156, 184, 212}},
        {kWanPppoe, ui()->ISWANPPPoEPL, {100, 128}}, // the service name may be empty
        {kWanPptp, ui()->ISWANPPTPPL, {100, 128, 156, 184, 212}},
        {kWanL2tp, ui()->ISWANL2TPPL, {85, 113, 141, 169, 197, 225}},
        {kWanBigPond, ui()->ISWANBigPondPL, {100, 128}},
        {kWanTelia, ui()->ISWANTeliaPL, {100, 128}},
        {kWanDynamic, nullptr, {}},
        {kWanOther, nullptr, {}},
    };
    for (const Case& c : cases) {
        // Every box on the page is emptied for each case, so the failures come from empty required
        // fields alone.
        for (QLineEdit* box : ui()->InternetSettingPL->findChildren<QLineEdit*>())
            box->clear();
        // Flags and code are reset so each case shows only what its own check set.
        wizardState().internetStepFailed = false;
        wizardState().errorCode = 0;
        wizardState().wanType = c.wanType;
        EXPECT_EQ(ValidateWanPage(*w.main), c.tops.empty()) << c.wanType;
        EXPECT_EQ(MarkTops(c.panel), c.tops) << c.wanType;
        EXPECT_EQ(wizardState().internetStepFailed, !c.tops.empty());
        EXPECT_EQ(wizardState().errorCode, c.tops.empty() ? 0 : kErrInputInvalid);
        // Cleared so the next case's marks start at slot 0 again.
        ClearErrorMarks();
    }
}

TEST_F(PageChecks, ServerRulesDifferBetweenPptpAndL2tpAndGoodPagesPass) {
    auto fill = [](std::initializer_list<QLineEdit*> boxes, const char* text) {
        for (QLineEdit* b : boxes)
            b->setText(QString::fromLatin1(text));
    };
    fill({ui()->ISWANPPTPIPEB, ui()->ISWANPPTPMaskEB, ui()->ISWANL2TPIPEB, ui()->ISWANL2TPMaskEB,
          ui()->ISWANL2TPGatewayEB},
         "0.0.0.0");
    fill({ui()->ISWANPPTPAccountEB, ui()->ISWANPPTPPasswordEB, ui()->ISWANL2TPAccountEB,
          ui()->ISWANL2TPPasswordEB},
         "user");
    fill({ui()->ISWANPPTPServerIPEB, ui()->ISWANL2TPServerIPEB}, "vpn.example.com");

    wizardState().wanType = kWanL2tp;
    EXPECT_TRUE(ValidateWanPage(*w.main));
    EXPECT_EQ(ErrorMarkCount(), 0);

    wizardState().wanType = kWanPptp;
    EXPECT_FALSE(ValidateWanPage(*w.main));
    // PPTP takes the same name as an error: one mark, at 156, its third field's top.
    EXPECT_EQ(MarkTops(ui()->ISWANPPTPPL), std::vector<int>{156});

    // The static page with the form's own texts passes; the all-ones address does not.
    ClearErrorMarks();
    wizardState().wanType = kWanStatic;
    EXPECT_TRUE(ValidateWanPage(*w.main));
    ui()->StaticDNS2EB->setText(QStringLiteral("255.255.255.255"));
    EXPECT_FALSE(ValidateWanPage(*w.main));
    // Only the changed box is marked: 212 is the fifth field's top.
    EXPECT_EQ(MarkTops(ui()->ISWANStaticPL), std::vector<int>{212});
}

TEST_F(PageChecks, WirelessPageChecksNameAndTheShownKey) {
    struct Case {
        const char* ssid;
        int security; // 0 none, 1 WEP, 2 WPA
        const char* key;
        std::vector<int> tops;
        const char* keyHint; // the hint's picture after a failed key, or nullptr
    };
    // 55 is the SSID's top and 215 the key's; a WEP key needs 5 characters, a WPA key at least 8,
    // and an accented letter fails the name or the key.
    const Case cases[] = {
        {"", 0, "bad", {55}, nullptr}, // no key box shown: the key is not looked at
        {"Home", 1, "abcd", {215}, "WEPKEYDESCERREN"},
        {"Home", 1, "abcde", {}, nullptr},
        {"", 2, "1234567", {55, 215}, "WPAKEYDESCERREN"},
        {"Home", 2, "12345678", {}, nullptr},
        {"Caf\xc3\xa9", 2, "k\xc3\xa9y-with-accent", {55, 215}, "WPAKEYDESCERREN"},
    };
    auto* security = ui()->WLANSecurityCB;
    security->clear();
    // Refilled with three items so indices 0, 1 and 2 mean none, WEP and WPA, whatever the
    // language.
    security->addItems(
        {QStringLiteral("Disable"), QStringLiteral("64 Bit"), QStringLiteral("WPA-PSK")});
    // The wireless panel lies behind the front page here: the key box's own flag decides.
    ASSERT_FALSE(ui()->ISWLANPL->isVisible());
    for (const Case& c : cases) {
        ClearErrorMarks();
        // A hint left by the previous case would otherwise satisfy this case's picture check.
        ui()->KEYDescIB->clearPicture();
        ui()->WLANSSIDEB->setText(QString::fromUtf8(c.ssid));
        security->setCurrentIndex(c.security);
        // With security 0 the key box is hidden, so "bad" is never checked.
        ui()->WLANKeyEB->setVisible(c.security != 0);
        // A limit above every key here, so each key is set whole whatever limit the box had
        // before.
        ui()->WLANKeyEB->setMaxLength(64);
        ui()->WLANKeyEB->setText(QString::fromUtf8(c.key));
        wizardState().errorCode = 0;
        EXPECT_EQ(ValidateWlanPage(*w.main), c.tops.empty()) << c.ssid << "/" << c.key;
        EXPECT_EQ(MarkTops(ui()->ISWLANPL), c.tops) << c.ssid << "/" << c.key;
        EXPECT_EQ(wizardState().errorCode, c.tops.empty() ? 0 : kErrInputInvalid);
        // A failed key turns the hint into the error picture for the chosen kind; a good or
        // unchecked key leaves it empty.
        if (c.keyHint != nullptr)
            EXPECT_TRUE(Shows(ui()->KEYDescIB, kEnglish, QString::fromLatin1(c.keyHint)));
        else
            EXPECT_FALSE(ui()->KEYDescIB->hasPicture());
        // The error labels stay hidden even on failure; the marks and the hint carry the error.
        EXPECT_FALSE(ui()->SSIDErrLbl->isVisibleTo(ui()->ISWLANPL));
        EXPECT_FALSE(ui()->WLANKeyErrLbl->isVisibleTo(ui()->ISWLANPL));
    }
}

TEST_F(PageChecks, MarkTableHoldsTenAndClearingOrClosingRemovesThem) {
    // Twelve marks asked for, two more than the table holds.
    for (int i = 0; i < 12; ++i)
        AddErrorMark(ui()->ISWLANPL, 0, i * 10);
    EXPECT_EQ(ErrorMarkCount(), kMaxErrorMarks);
    // The panel's own three pictures plus ten marks: the two extra requests made no widget.
    EXPECT_EQ(ui()->ISWLANPL->findChildren<kit::Image*>().size(),
              static_cast<qsizetype>(kMaxErrorMarks + 3)); // plus the panel's own pictures
    QPointer<QWidget> first = ErrorMark(0);
    ClearErrorMarks();
    EXPECT_EQ(ErrorMarkCount(), 0);
    // Clearing deletes the mark widgets, not only the slots.
    EXPECT_TRUE(first.isNull());
    // An empty slot reads as nullptr.
    EXPECT_EQ(ErrorMark(0), nullptr);

    // Marks go with their window; clearing afterwards is harmless.
    {
        Wizard other;
        AddErrorMark(other.ui()->ISWANStaticPL, 0, 100);
        first = ErrorMark(0);
    }
    // The other window's mark was deleted with that window at the end of the block, and clearing
    // afterwards must not touch it.
    EXPECT_TRUE(first.isNull());
    ClearErrorMarks();
    EXPECT_EQ(ErrorMarkCount(), 0);
}

} // namespace
} // namespace quvo::test
