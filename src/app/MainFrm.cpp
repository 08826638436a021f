#include "app/MainFrm.h"

#include "app/Forms.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "app/resources/LanguagePack.h"
#include "app/resources/LocalizedBitmaps.h"
#include "base/RunStop.h"
#include "steps/InstallSteps.h"
#include "steps/StatusSteps.h"
#include "steps/InternetSteps.h"
#include "ui/Window.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <csignal>

namespace quvo {
namespace {

const QColor kFontColour(0x33, 0x33, 0x33);
const QColor kPanelColour(0xCC, 0xDF, 0xE9);
const char* const kCaption = "Parvex Installation CD";

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(new Ui::MainForm) {
    ResetRunStop();
    ui_->MainFormPages::setupUi(this);
    // The form's style sheet sets the fonts of the text controls, which all lie on the
    // Internet page's input panels: it is applied with them, so start-up polishes no widget
    // through it.
    styleSheet_ = styleSheet();
    setStyleSheet(QString());
    setFixedSize(720, 480);
    forms().MainForm = this;
    // The last page created lies on top until start-up brings the first to the front. The
    // pages behind it are hidden, so showing the window does not draw them.
    BringToFront(ui_->InternetSettingPL);
    controller_ = std::make_unique<PageController>(*this);
    RegisterInstallSteps(*this);
    RegisterStatusSteps(*this);

    auto& c = *controller_;
    auto* ui = ui_.get();
    const struct {
        kit::Image* button;
        HoverFlag flag;
        void (PageController::*action)();
    } buttons[] = {
        {ui->InstallDeviceBackBtnIB, kHoverInstallBack, &PageController::InstallDeviceBack},
        {ui->InstallDeviceNextBtnIB, kHoverInstallNext, &PageController::InstallDeviceNext},
        {ui->InstallDeviceExitBtnIB, kHoverInstallExit, &PageController::CloseProgram},
        {ui->InternetSettingBackBtnIB, kHoverInternetBack, &PageController::InternetSettingBack},
        {ui->InternetSettingNextBtnIB, kHoverInternetNext, &PageController::InternetSettingNext},
        {ui->InternetSettingExitBtnIB, kHoverInternetExit, &PageController::CloseProgram},
        {ui->NetworkStatusBackBtnIB, kHoverStatusBack, &PageController::NetworkStatusBack},
        {ui->NetworkStatusNextBtnIB, kHoverStatusNext, &PageController::NetworkStatusNext},
        {ui->NetworkStatusExitBtnIB, kHoverStatusExit, &PageController::CloseProgram},
        {ui->NetworkStatusStep2ImgIB, kHoverStatusFinish, &PageController::CloseProgram},
    };
    for (const auto& b : buttons) {
        connect(b.button, &kit::Image::clicked, this, [&c, action = b.action] { (c.*action)(); });
        connect(b.button, &kit::Image::mouseMoved, this,
                [&c, flag = b.flag](QMouseEvent*) { c.ButtonMouseMove(flag); });
    }
    const struct {
        kit::Image* background;
        kit::Panel* page;
    } pages[] = {
        {ui->InstallDeviceBG0IB, ui->InstallDevicePL},
        {ui->InternetSettingBG0IB, ui->InternetSettingPL},
        {ui->NetworkStatusBG0IB, ui->NetworkStatusPL},
    };
    for (const auto& p : pages) {
        auto restore = [&c, page = p.page](QMouseEvent*) { c.BackgroundMouseMove(page); };
        connect(p.background, &kit::Image::mouseMoved, this, restore);
        connect(p.page, &kit::Panel::mouseMoved, this, restore);
    }

    // Fresh run.
    WizardState& s = wizardState();
    s.installStep = s.internetStep = s.statusStep = 0;
    s.adminPassword.clear();
    s.routerUrl.clear();
    s.wanGateway.clear();
    s.dnsServer.clear();
    s.proxyUrl.clear();
    // A peer that closes a connection must not end the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    s.isNtFamily = true;
    s.statusFailCount = 0;
    s.resourceLibrary = nullptr;

    pack_ = LanguagePack::Load(QDir(LanguagePackDir()).filePath(LanguagePackFileName(s.language)));
    s.resourceLibrary = pack_.get();
    if (pack_ == nullptr) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Resource file not found to run this application!\n\n"
                                       "Please run from your installation CD."),
                        QMessageBox::Ok);
        box.exec();
    }
    kit::CenterOnScreen(this);
    startingUp_ = false;
}

TMainForm::~TMainForm() {
    if (forms().MainForm == this)
        forms().MainForm = nullptr;
    if (wizardState().resourceLibrary == pack_.get())
        wizardState().resourceLibrary = nullptr;
}

void TMainForm::BringToFront(QWidget* page) {
    for (QWidget* p : {static_cast<QWidget*>(ui_->InstallDevicePL),
                       static_cast<QWidget*>(ui_->NetworkStatusPL),
                       static_cast<QWidget*>(ui_->InternetSettingPL)})
        p->setVisible(p == page);
    page->raise();
    front_ = page;
}

void TMainForm::EnsureInternetFields() const {
    if (!fieldsBuilt_ && !startingUp_)
        const_cast<TMainForm*>(this)->BuildInternetFields();
}

Ui::MainForm* TMainForm::ui() const {
    EnsureInternetFields();
    return ui_.get();
}

PageController& TMainForm::controller() {
    EnsureInternetFields();
    return *controller_;
}

void TMainForm::BuildInternetFields() {
    fieldsBuilt_ = true;
    // uic builds the panels on a holder; they then move onto their page, above its other
    // controls, in the form's order, keeping their places and their hidden state.
    QWidget holder;
    ui_->InternetFields::setupUi(&holder);
    auto* ui = ui_.get();
    for (kit::Panel* p : {ui->ISWANAllPL, ui->ISWANOtherPL, ui->ISWANStaticPL, ui->ISWANPPPoEPL,
                          ui->ISWANPPTPPL, ui->ISWANL2TPPL, ui->ISWANBigPondPL, ui->ISWANTeliaPL,
                          ui->ISWLANPL}) {
        p->setParent(ui->InternetSettingPL);
        p->setColor(kPanelColour);
    }
    setStyleSheet(styleSheet_);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->ISWANAllPLDynamicRB, ui->ISWANAllPLStaticRB, ui->ISWANAllPLPPPoERB,
             ui->ISWANAllPLOtherRB, ui->ISSelectPPTPRB, ui->ISSelectL2TPRB,
             ui->ISSelectBigPondRB, ui->ISSelectTeliaRB, ui->ISWANL2TPDHCPRB,
             ui->ISWANL2TPStaticIPRB}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, kPanelColour);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    RegisterInternetSteps(*this);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Start-up shows the first install step, which needs none of the input panels.
        const QScopedValueRollback<bool> startUp(startingUp_, true);
        FormShow();
    }
}

void TMainForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        // Once this frame is on screen.
        QTimer::singleShot(0, this, &TMainForm::AfterFirstFrame);
    }
}

void TMainForm::AfterFirstFrame() {
    EnsureInternetFields();
    emit firstFrameShown();
}

void TMainForm::FormShow() {
    if (wizardState().resourceLibrary == nullptr) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    setWindowTitle(QString::fromLatin1(kCaption));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kCaption));

    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kFontColour);
    pal.setColor(QPalette::Text, kFontColour);
    setPalette(pal);

    bitmaps::LoadInstallStepList(*this);
    bitmaps::LoadInternetStepList(*this);
    bitmaps::LoadStatusStepList(*this);
    bitmaps::LoadInstallButtons(*this);
    bitmaps::LoadInternetButtons(*this);
    bitmaps::LoadStatusButtons(*this);

    // The radio buttons and panels of the Internet-setting page get the page colour when
    // they are built (BuildInternetFields).
    controller_->InstallDeviceNext();
    BringToFront(ui_->InstallDevicePL);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A step may be under way below this event (its waits pump events): it ends at its next
    // check and sends nothing more.
    StopRun();
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormClose() {
    Forms& w = forms();
    if (w.ErrMsgForm != nullptr)
        w.ErrMsgForm->hide();
    if (w.ProxySettingDlg != nullptr)
        w.ProxySettingDlg->hide();
    if (wizardState().resourceLibrary == pack_.get())
        wizardState().resourceLibrary = nullptr;
    pack_.reset();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // Keys on the main window take no action.
    QWidget::keyPressEvent(event);
}

} // namespace quvo
