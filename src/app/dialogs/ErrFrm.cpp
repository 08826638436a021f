/*
 * Shows the message picture for the wizard's current error code and, for a wrong password, a
 * password field and a link. OK hides the dialog, enables the main window and runs the code's
 * okAction through the main window's PageController, after setting the step counter that action
 * continues from.
 */
#include "app/dialogs/ErrFrm.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "state/ErrorCode.h"
#include "state/WizardState.h"
#include "ui_ErrMsgForm.h"
#include "ui_MainForm.h"

#include <QValidator>

namespace quvo {
namespace {

// Accepts only text that can be sent as it is: the password travels as single bytes
// (Latin-1), so a character outside it could never match. Such a character is refused
// when typed or pasted, and the user sees at once that it cannot be used.
class Latin1Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // Any code point above 0xFF has no single-byte form: "é" (0xE9) passes, "€" (0x20AC) is
        // refused.
        for (const QChar c : input)
            if (c.unicode() > 0xFF)
                return Invalid;
        return Acceptable;
    }
};

} // namespace

QString TrimBlanksAndControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code point up to 0x20 (space and the control characters) counts as blank: "  ab\t"
    // gives "ab", and an all-blank text gives an empty string.
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

TErrMsgForm::TErrMsgForm(QWidget* parent) : TSkinnedDialog(parent), ui_(new Ui::ErrMsgForm) {
    ui_->setupUi(this);
    InitSkin(ui_->CaptionIB, ui_->CaptionXIB, ui_->CaptionXLbl);
    // The message picture lets clicks through to the link area below it.
    ui_->MsgIB->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->InputEB->setValidator(new Latin1Validator(ui_->InputEB));
    connect(ui_->OKBBtn, &QPushButton::clicked, this, &TErrMsgForm::OKBBtnClick);
    connect(ui_->RBMsgLbl, &kit::Label::clicked, this, &TErrMsgForm::RBMsgLblClick);
    forms().ErrMsgForm = this;
}

TErrMsgForm::~TErrMsgForm() {
    // Clears the registry only while it still names this dialog, so a newer dialog's entry is
    // kept.
    if (forms().ErrMsgForm == this)
        forms().ErrMsgForm = nullptr;
}

void TErrMsgForm::FormShow() {
    // Hidden first so that only the wrong-password case shows them; a code without an entry keeps
    // the previous message picture.
    ui_->RBMsgLbl->setVisible(false);
    ui_->InputEB->setVisible(false);
    const std::int32_t code = wizardState().errorCode;
    if (const ErrorInfo* info = FindErrorInfo(code))
        bitmaps::LoadErrorMessage(*this, info->message);
    if (code == kErrWrongPassword) {
        ui_->RBMsgLbl->setVisible(true);
        ui_->InputEB->clear();
        ui_->InputEB->setEchoMode(QLineEdit::Password);
        ui_->InputEB->setVisible(true);
        ui_->InputEB->setFocus();
    }
    bitmaps::LoadErrorCaption(*this);
}

void TErrMsgForm::OKBBtnClick() {
    // Done before the recovery, so the main window is enabled again when the page action runs.
    CloseAndEnableMain();
    WizardState& s = wizardState();
    const ErrorInfo* info = FindErrorInfo(s.errorCode);
    TMainForm* main = forms().MainForm;
    if (info == nullptr || main == nullptr)
        return;
    PageController& c = main->controller();
    switch (info->okAction) {
    case OkAction::None:
        break;
    case OkAction::StorePasswordThenRetry:
        // Typed or pasted text has passed the validator, so each character fits in Latin-1 and the
        // conversion keeps it.
        s.adminPassword = TrimBlanksAndControls(ui_->InputEB->text()).toLatin1().toStdString();
        s.installStep = 3;
        c.InstallDeviceNext();
        break;
    case OkAction::RepairThenRetry:
        if (repairTcpIp)
            repairTcpIp();
        // After the repair, the same retry as RetryDetection follows.
        [[fallthrough]];
    case OkAction::RetryDetection:
        s.installStep = 3;
        c.InstallDeviceNext();
        break;
    case OkAction::RerunStatusCheck:
        s.statusStep = 0;
        c.NetworkStatusNext();
        break;
    case OkAction::BackToWanChoice:
        main->BringToFront(main->ui()->InternetSettingPL);
        s.internetStep = 2;
        c.InternetSettingBack();
        break;
    }
}

void TErrMsgForm::RBMsgLblClick() {
    WizardState& s = wizardState();
    if (s.errorCode != kErrWrongPassword)
        return;
    // From here OK follows the forgot-password code's action instead of storing a password.
    s.errorCode = kErrForgotPassword;
    ui_->RBMsgLbl->setVisible(false);
    ui_->InputEB->setVisible(false);
    bitmaps::LoadErrorMessage(*this, "ERRIDLOGIN");
}

} // namespace quvo
