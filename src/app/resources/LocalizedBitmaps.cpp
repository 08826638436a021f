#include "app/resources/LocalizedBitmaps.h"

#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "app/resources/LanguagePack.h"
#include "state/WizardState.h"
#include "ui/Image.h"
#include "ui/ResourceError.h"
#include "ui_ErrMsgForm.h"
#include "ui_MainForm.h"
#include "ui_ProxySettingDlg.h"

#include <QFile>
#include <QPixmap>

namespace quvo {

void LoadLocalizedBitmap(kit::Image* image, const char* baseName) {
    const WizardState& state = wizardState();
    const QString name = QLatin1String(baseName) + QLatin1String(LanguageSuffix(state.language));
    const LanguagePack* pack = state.resourceLibrary;
    QPixmap picture;
    if (pack == nullptr || !picture.load(pack->picturePath(name)))
        throw kit::ResourceError(name.toStdString());
    image->setPicture(picture);
    QFile text(pack->textPath(name));
    if (text.open(QIODevice::ReadOnly))
        image->setAccessibleName(QString::fromUtf8(text.readAll()).simplified());
}

const char* ButtonBaseName(const QWidget* button) {
    const QString name = button->objectName();
    if (name.endsWith(QLatin1String("ExitBtnIB")))
        return "BTNEXIT";
    if (name.endsWith(QLatin1String("BackBtnIB")))
        return "BTNBACK";
    if (name.endsWith(QLatin1String("NextBtnIB")))
        return "BTNNEXT";
    return "BTNLASTEXIT";
}

void SetButtonHover(kit::Image* button, bool hovered) {
    button->clearPicture();
    const std::string base = ButtonBaseName(button);
    LoadLocalizedBitmap(button, (hovered ? base + "OVER" : base).c_str());
}

namespace bitmaps {
namespace {

void Load3(kit::Image* exit, kit::Image* back, kit::Image* next) {
    LoadLocalizedBitmap(exit, "BTNEXIT");
    LoadLocalizedBitmap(back, "BTNBACK");
    LoadLocalizedBitmap(next, "BTNNEXT");
}

void ShowAndLoad(QWidget* shown, kit::Image* target, const char* baseName) {
    shown->setVisible(true);
    LoadLocalizedBitmap(target, baseName);
}

std::string Numbered(const char* prefix, int n, const char* suffix) {
    return prefix + std::to_string(n) + suffix;
}

} // namespace

void LoadInstallButtons(TMainForm& f) {
    auto* ui = f.ui();
    Load3(ui->InstallDeviceExitBtnIB, ui->InstallDeviceBackBtnIB, ui->InstallDeviceNextBtnIB);
}

void LoadInternetButtons(TMainForm& f) {
    auto* ui = f.ui();
    Load3(ui->InternetSettingExitBtnIB, ui->InternetSettingBackBtnIB,
          ui->InternetSettingNextBtnIB);
}

void LoadStatusButtons(TMainForm& f) {
    auto* ui = f.ui();
    Load3(ui->NetworkStatusExitBtnIB, ui->NetworkStatusBackBtnIB, ui->NetworkStatusNextBtnIB);
    LoadLocalizedBitmap(ui->NetworkStatusStep2ImgIB, "BTNLASTEXIT");
}

void LoadInstallStepList(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->InstallDeviceStepListIB, "IDSTEPLIST");
}
void LoadInternetStepList(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->InternetSettingStepListIB, "ISSTEPLIST");
}
void LoadStatusStepList(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->NetworkStatusStepListIB, "NSSTEPLIST");
}

void LoadInstallStepMessage(TMainForm& f, int step) {
    LoadLocalizedBitmap(f.ui()->InstallDeviceStepMsgIB, Numbered("IDSTEP", step, "MSG").c_str());
}

void ShowInstallDescription(TMainForm& f, int step) {
    auto* ui = f.ui();
    kit::Image* targets[] = {ui->InstallDeviceP1DescIB, ui->InstallDeviceP2DescIB,
                             ui->InstallDeviceP3DescIB};
    kit::Image* target = targets[step - 1];
    ShowAndLoad(target, target, Numbered("IDP", step, "MSG").c_str());
}

void ShowDetectionMessage(TMainForm& f) {
    ShowAndLoad(f.ui()->InstallDeviceP4MsgIB, f.ui()->InstallDeviceP4MsgIB, "IDP4MSG");
}

void LoadInternetStepMessage(TMainForm& f, int step) {
    LoadLocalizedBitmap(f.ui()->InternetSettingStepMsgIB,
                        Numbered("ISSTEP", step, "MSG").c_str());
}

void ShowWanDetectionDescription(TMainForm& f) {
    ShowAndLoad(f.ui()->InternetSettingP0DescIB, f.ui()->InternetSettingP0DescIB, "ISP0MSG");
}
void ShowConfirmationDescription(TMainForm& f) {
    ShowAndLoad(f.ui()->InternetSettingP4Desc1IB, f.ui()->InternetSettingP4Desc1IB, "ISP4MSG1");
}
void ShowSendingDescription(TMainForm& f) {
    ShowAndLoad(f.ui()->InternetSettingP4Desc2IB, f.ui()->InternetSettingP4Desc2IB, "ISP4MSG2");
}

void ShowWanPanel(TMainForm& f, WanPanel panel) {
    auto* ui = f.ui();
    struct Row {
        QWidget* panel;
        kit::Image* background;
        const char* baseName;
    };
    const Row rows[] = {
        {ui->ISWANAllPL, ui->ISWANAllPLBGIB, "ISWAN1PL"},
        {ui->ISWANStaticPL, ui->ISWANStaticPLBGIB, "ISSTATICPL"},
        {ui->ISWANPPPoEPL, ui->WANPPPoEPLBGIB, "ISPPPOEPL"},
        {ui->ISWANOtherPL, ui->ISWANOtherPLBGIB, "ISWAN2PL"},
        {ui->ISWANPPTPPL, ui->ISWANPPTPPLBGIB, "ISPPTPPL"},
        {ui->ISWANL2TPPL, ui->ISWANL2TPPLBGIB, "ISL2TPPL"},
        {ui->ISWANBigPondPL, ui->ISWANBigPondPLBGIB, "ISBIGPONDPL"},
        {ui->ISWANTeliaPL, ui->ISWANTeliaPLBGIB, "ISTELIAPL"},
    };
    const Row& row = rows[static_cast<int>(panel)];
    ShowAndLoad(row.panel, row.background, row.baseName);
}

void ShowWlanPanel(TMainForm& f) {
    auto* ui = f.ui();
    ui->SSIDErrLbl->setVisible(false);
    ui->WLANKeyErrLbl->setVisible(false);
    ShowAndLoad(ui->ISWLANPL, ui->ISWLANPLBGIB, "ISWLANPL");
}

void LoadWepKeyCaption(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->ISWLANWEPKeyIB, "WEPKEY");
}
void LoadWpaKeyCaption(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->ISWLANWEPKeyIB, "WPAKEY");
}
void LoadWepKeyDescription(TMainForm& f, bool valid) {
    LoadLocalizedBitmap(f.ui()->KEYDescIB, valid ? "WEPKEYDESC" : "WEPKEYDESCERR");
}
void LoadWpaKeyDescription(TMainForm& f, bool valid) {
    LoadLocalizedBitmap(f.ui()->KEYDescIB, valid ? "WPAKEYDESC" : "WPAKEYDESCERR");
}

void ShowStatusStepMessage(TMainForm& f) {
    ShowAndLoad(f.ui()->NetworkStatusStepMsgIB, f.ui()->NetworkStatusStepMsgIB, "NSSTEP1MSG");
}

void HideStatusStepMessage(TMainForm& f) {
    f.ui()->NetworkStatusStepMsgIB->setVisible(false);
}

void ShowStatusStep1(TMainForm& f) {
    auto* ui = f.ui();
    ui->NetworkStatusStep1MsgIB->setVisible(true);
    ui->NetworkStatusStep1ImgIB->setVisible(true);
    ui->NetworkStatusStep2MsgIB->setVisible(false);
    ui->NetworkStatusStep2ImgIB->setVisible(false);
    LoadLocalizedBitmap(ui->NetworkStatusStep1MsgIB, "NSP1MSG");
}

void ShowStatusStep2(TMainForm& f) {
    auto* ui = f.ui();
    ui->NetworkStatusStep1MsgIB->setVisible(false);
    ui->NetworkStatusStep1ImgIB->setVisible(false);
    ui->NetworkStatusStep2MsgIB->setVisible(true);
    ui->NetworkStatusStep2ImgIB->setVisible(true);
    LoadLocalizedBitmap(ui->NetworkStatusStep2MsgIB, "NSP2MSG");
}

void LoadErrorMessage(TErrMsgForm& dialog, const char* baseName) {
    LoadLocalizedBitmap(dialog.ui()->MsgIB, baseName);
}

void LoadProxyMessage(TProxySettingDlg& dialog) {
    LoadLocalizedBitmap(dialog.ui()->MsgIB, "ERRNSPROXY");
}

} // namespace bitmaps
} // namespace quvo
