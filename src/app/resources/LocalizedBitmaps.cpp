/*
 * Loads the wizard's localised pictures by base name plus language suffix from the language pack
 * held in the wizard state, and uses the text stored beside each picture to name the image and the
 * controls it captions for screen readers. Every load goes through LoadLocalizedBitmap: it builds
 * the full name, sets the picture file, reads the text, then lets NameCaptionedControls apply the
 * kCaptioned entries of that base name. The bitmaps functions only pick the target image from the
 * form's ui, sometimes show a widget first, and pass a fixed or numbered base name. A missing pack
 * or picture throws kit::ResourceError before any text is read, while a missing text file only
 * leaves names as they were.
 */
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

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <cstring>

namespace quvo {

namespace {

// A control that a slot of a picture's text names: the caption drawn beside a box, or the
// option drawn beside a radio button, says what it is. A screen reader hears that text as
// the control's name, and the hint drawn with it (if any) as its description.
struct CaptionedControl {
    const char* picture;
    // Index of the text line that names the control; -1 leaves the name untouched, as the key-hint
    // entries do.
    int nameSlot;
    // Index of the text line that becomes the control's accessible description.
    int hintSlot;        // -1: none
    const char* control; // empty: the picture's window, whose title the slot gives
};

// Several entries may share a picture, and one control may appear under several pictures:
// WLANKeyEB takes its name from WEPKEY or WPAKEY and its description from whichever key hint was
// loaded last. A radio button and its label share the same slots, so both carry the option's text.
constexpr CaptionedControl kCaptioned[] = {
    {"ISWAN1PL", 2, 3, "ISWANAllPLDynamicRB"},
    {"ISWAN1PL", 2, 3, "ISSelectDynamicLbl"},
    {"ISWAN1PL", 4, 5, "ISWANAllPLStaticRB"},
    {"ISWAN1PL", 4, 5, "ISSelectStaticLbl"},
    {"ISWAN1PL", 6, 7, "ISWANAllPLPPPoERB"},
    {"ISWAN1PL", 6, 7, "ISSelectPPPoELbl"},
    {"ISWAN1PL", 8, 9, "ISWANAllPLOtherRB"},
    {"ISWAN1PL", 8, 9, "ISSelectOtherLbl"},
    {"ISWAN2PL", 2, 3, "ISSelectPPTPRB"},
    {"ISWAN2PL", 2, 3, "ISSelectPPTPLbl"},
    {"ISWAN2PL", 4, 5, "ISSelectL2TPRB"},
    {"ISWAN2PL", 4, 5, "ISSelectL2TPLbl"},
    {"ISWAN2PL", 6, 7, "ISSelectBigPondRB"},
    {"ISWAN2PL", 6, 7, "ISSelectBigPondLbl"},
    {"ISWAN2PL", 8, 9, "ISSelectTeliaRB"},
    {"ISWAN2PL", 8, 9, "ISSelectTeliaLbl"},
    {"ISSTATICPL", 2, -1, "StaticIPEB"},
    {"ISSTATICPL", 3, -1, "StaticMaskEB"},
    {"ISSTATICPL", 4, -1, "StaticGatewayEB"},
    {"ISSTATICPL", 5, -1, "StaticDNS1EB"},
    {"ISSTATICPL", 6, -1, "StaticDNS2EB"},
    {"ISPPPOEPL", 2, -1, "PPPoEUsernameEB"},
    {"ISPPPOEPL", 3, -1, "PPPoEPasswordEB"},
    {"ISPPPOEPL", 4, 5, "ISWANPPPoEServiceEB"},
    {"ISPPTPPL", 2, -1, "ISWANPPTPIPEB"},
    {"ISPPTPPL", 3, -1, "ISWANPPTPMaskEB"},
    {"ISPPTPPL", 4, -1, "ISWANPPTPServerIPEB"},
    {"ISPPTPPL", 5, -1, "ISWANPPTPAccountEB"},
    {"ISPPTPPL", 6, -1, "ISWANPPTPPasswordEB"},
    {"ISL2TPPL", 3, -1, "ISWANL2TPDHCPRB"},
    {"ISL2TPPL", 3, -1, "ISWANL2TPDHCPLbl"},
    {"ISL2TPPL", 4, -1, "ISWANL2TPStaticIPRB"},
    {"ISL2TPPL", 4, -1, "ISWANL2TPStaticIPLbl"},
    {"ISL2TPPL", 5, -1, "ISWANL2TPIPEB"},
    {"ISL2TPPL", 6, -1, "ISWANL2TPMaskEB"},
    {"ISL2TPPL", 7, -1, "ISWANL2TPGatewayEB"},
    {"ISL2TPPL", 8, -1, "ISWANL2TPServerIPEB"},
    {"ISL2TPPL", 9, -1, "ISWANL2TPAccountEB"},
    {"ISL2TPPL", 10, -1, "ISWANL2TPPasswordEB"},
    {"ISBIGPONDPL", 2, -1, "ISWANBigPondAccountEB"},
    {"ISBIGPONDPL", 3, -1, "ISWANBigPondPasswordEB"},
    {"ISBIGPONDPL", 4, 5, "ISWANBigPondServerEB"},
    {"ISTELIAPL", 2, -1, "ISWANTeliaUsernameEB"},
    {"ISTELIAPL", 3, -1, "ISWANTeliaPasswordEB"},
    {"ISWLANPL", 2, 3, "WLANSSIDEB"},
    {"ISWLANPL", 4, 5, "WLANCHCB"},
    {"ISWLANPL", 6, 7, "WLANSecurityCB"},
    // The cipher list belongs to the security choice; no caption of its own is drawn.
    {"ISWLANPL", 6, -1, "WLANEncryptionCB"},
    {"WEPKEY", 0, -1, "WLANKeyEB"},
    {"WPAKEY", 0, -1, "WLANKeyEB"},
    {"WEPKEYDESC", -1, 0, "WLANKeyEB"},
    {"WEPKEYDESCERR", -1, 0, "WLANKeyEB"},
    {"WPAKEYDESC", -1, 0, "WLANKeyEB"},
    {"WPAKEYDESCERR", -1, 0, "WLANKeyEB"},
    {"ERRIDPWD", 1, -1, "InputEB"},
    {"ERRIDPWD", 2, -1, "RBMsgLbl"},
    {"ERRNSPROXY", 1, -1, "InputEB"},
    {"ERRCAPTION", 0, -1, ""},
    {"ERRCAPTION", 1, -1, "CaptionXIB"},
    {"ERRCAPTION", 1, -1, "CaptionXLbl"},
    {"PROXYCAPTION", 0, -1, ""},
    {"PROXYCAPTION", 1, -1, "CaptionXIB"},
    {"PROXYCAPTION", 1, -1, "CaptionXLbl"},
};

// A caption as a name: without the colon that introduces the box ("Password:" and
// "Mot de passe :" become "Password" and "Mot de passe").
QString CaptionAsName(const QString& caption) {
    // simplified() also turns line breaks into spaces. The trim after the chop is needed for
    // captions with a space before the colon: "Mot de passe :" loses the colon and becomes "Mot de
    // passe ", then "Mot de passe".
    QString name = caption.simplified();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

// Qt on Linux names a drop-down list by its current item, and screen readers take the
// list's caption from the label whose buddy it is. The caption is drawn in a picture, so
// the list gets a hidden label of its own that carries the caption's text.
void SetListCaption(QComboBox* list, const QString& caption) {
    QWidget* parent = list->parentWidget();
    const QString name = list->objectName() + QLatin1String("Caption");
    // Looked up by name first, so loading the picture again only updates the one label instead of
    // adding another, e.g. "WLANSecurityCBCaption".
    auto* label = parent->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(parent);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setVisible(false);
        // Being the buddy ties the hidden label to the list, and that tie is how the list gets its
        // caption.
        label->setBuddy(list);
    }
    label->setText(caption);
}

// Names the controls that the picture's text slots caption, in the picture's window.
void NameCaptionedControls(const kit::Image* image, const char* baseName, const QString& text) {
    // Slot n is line n of the text: for "A\nB\nC", slot 2 is "C", and slot 3 is out of range and
    // skipped.
    const QStringList parts = text.split(QLatin1Char('\n'));
    // Controls are searched in the whole window, so a background picture can name boxes that lie
    // elsewhere on its panel.
    QWidget* window = image->window();
    for (const CaptionedControl& c : kCaptioned) {
        // Matched on the base name, not the full name, so one entry serves every language.
        if (std::strcmp(c.picture, baseName) != 0)
            continue;
        // An empty control name means the slot is the window's title.
        if (*c.control == '\0') {
            if (c.nameSlot < parts.size())
                window->setWindowTitle(parts[c.nameSlot].simplified());
            continue;
        }
        auto* control = window->findChild<QWidget*>(QLatin1String(c.control));
        // A control absent from this window is skipped, so a shared picture only names what exists
        // there.
        if (control == nullptr)
            continue;
        if (c.nameSlot >= 0 && c.nameSlot < parts.size()) {
            const QString name = CaptionAsName(parts[c.nameSlot]);
            control->setAccessibleName(name);
            if (auto* list = qobject_cast<QComboBox*>(control))
                SetListCaption(list, name);
        }
        if (c.hintSlot >= 0 && c.hintSlot < parts.size())
            control->setAccessibleDescription(parts[c.hintSlot].simplified());
    }
}

} // namespace

void LoadLocalizedBitmap(kit::Image* image, const char* baseName) {
    const WizardState& state = wizardState();
    // For example, "BTNNEXT" plus the suffix "FR" gives "BTNNEXTFR".
    const QString name = QLatin1String(baseName) + QLatin1String(LanguageSuffix(state.language));
    const LanguagePack* pack = state.resourceLibrary;
    // Decoded when the image is first drawn, so pictures of hidden pages cost nothing yet.
    // A pack's pictures are PNGs.
    if (pack == nullptr || !image->setPictureFile(pack->picturePath(name), "png"))
        throw kit::ResourceError(name.toStdString());
    QFile file(pack->textPath(name));
    // Without a text file the picture still shows, and the image keeps whatever accessible name it
    // had.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    // The image's own name is the whole text with its line breaks turned into spaces.
    image->setAccessibleName(text.simplified());
    NameCaptionedControls(image, baseName, text);
}

// Chosen by the ending of the object name, e.g. "InstallDeviceNextBtnIB" gives BTNNEXT. Any other
// name, such as NetworkStatusStep2ImgIB, falls through to BTNLASTEXIT.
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
    // The hover name adds OVER before the language suffix (BTNNEXT, then BTNNEXTOVER, then
    // BTNNEXTOVERFR). The temporary string lasts until the call ends, so its c_str() stays valid.
    LoadLocalizedBitmap(button, (hovered ? base + "OVER" : base).c_str());
}

namespace bitmaps {
namespace {

// Loaded in this order, so if one picture throws, the ones after it are not loaded.
void Load3(kit::Image* exit, kit::Image* back, kit::Image* next) {
    LoadLocalizedBitmap(exit, "BTNEXIT");
    LoadLocalizedBitmap(back, "BTNBACK");
    LoadLocalizedBitmap(next, "BTNNEXT");
}

// The widget is shown before loading, so it stays visible even when the load throws. The shown
// widget and the target differ for panels, whose background image is the target.
void ShowAndLoad(QWidget* shown, kit::Image* target, const char* baseName) {
    shown->setVisible(true);
    LoadLocalizedBitmap(target, baseName);
}

// ("IDSTEP", 2, "MSG") gives "IDSTEP2MSG".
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
    Load3(ui->InternetSettingExitBtnIB, ui->InternetSettingBackBtnIB, ui->InternetSettingNextBtnIB);
}

void LoadStatusButtons(TMainForm& f) {
    auto* ui = f.ui();
    Load3(ui->NetworkStatusExitBtnIB, ui->NetworkStatusBackBtnIB, ui->NetworkStatusNextBtnIB);
    // The finish button's name also maps to BTNLASTEXIT in ButtonBaseName, so its hover picture
    // follows the same scheme.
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
    // step must be 1 to 3. Step 2, for example, picks InstallDeviceP2DescIB and loads IDP2MSG.
    kit::Image* target = targets[step - 1];
    ShowAndLoad(target, target, Numbered("IDP", step, "MSG").c_str());
}

void ShowDetectionMessage(TMainForm& f) {
    ShowAndLoad(f.ui()->InstallDeviceP4MsgIB, f.ui()->InstallDeviceP4MsgIB, "IDP4MSG");
}

void LoadInternetStepMessage(TMainForm& f, int step) {
    LoadLocalizedBitmap(f.ui()->InternetSettingStepMsgIB, Numbered("ISSTEP", step, "MSG").c_str());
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
    // Rows are indexed by the enum's value, so they must keep WanPanel's order. Pptp is 4, which
    // gives the PPTP panel and ISPPTPPL. The Other panel uses the ISWAN2PL picture.
    const Row& row = rows[static_cast<int>(panel)];
    ShowAndLoad(row.panel, row.background, row.baseName);
}

void ShowWlanPanel(TMainForm& f) {
    auto* ui = f.ui();
    // Both error labels are hidden each time the panel is shown, so it never opens with a previous
    // error still visible.
    ui->SSIDErrLbl->setVisible(false);
    ui->WLANKeyErrLbl->setVisible(false);
    ShowAndLoad(ui->ISWLANPL, ui->ISWLANPLBGIB, "ISWLANPL");
}

void LoadWepKeyCaption(TMainForm& f) {
    // The WEP and WPA captions share one image; each load renames WLANKeyEB from its slot 0.
    LoadLocalizedBitmap(f.ui()->ISWLANWEPKeyIB, "WEPKEY");
}
void LoadWpaKeyCaption(TMainForm& f) {
    LoadLocalizedBitmap(f.ui()->ISWLANWEPKeyIB, "WPAKEY");
}
void LoadWepKeyDescription(TMainForm& f, bool valid) {
    // The normal and the error hint both set WLANKeyEB's description from slot 0, so the
    // description follows the hint currently shown.
    LoadLocalizedBitmap(f.ui()->KEYDescIB, valid ? "WEPKEYDESC" : "WEPKEYDESCERR");
}
void LoadWpaKeyDescription(TMainForm& f, bool valid) {
    LoadLocalizedBitmap(f.ui()->KEYDescIB, valid ? "WPAKEYDESC" : "WPAKEYDESCERR");
}

void ShowStatusStepMessage(TMainForm& f) {
    ShowAndLoad(f.ui()->NetworkStatusStepMsgIB, f.ui()->NetworkStatusStepMsgIB, "NSSTEP1MSG");
}

void HideStatusStepMessage(TMainForm& f) {
    // Only hides the image; its picture and names stay loaded.
    f.ui()->NetworkStatusStepMsgIB->setVisible(false);
}

// The two step views exclude each other, and only the message picture is reloaded. Step 2's image
// shows the finish button that LoadStatusButtons loaded.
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

// The caller chooses the message. ERRIDPWD, for instance, also names InputEB and RBMsgLbl from its
// slots 1 and 2.
void LoadErrorMessage(TErrMsgForm& dialog, const char* baseName) {
    LoadLocalizedBitmap(dialog.ui()->MsgIB, baseName);
}

void LoadProxyMessage(TProxySettingDlg& dialog) {
    LoadLocalizedBitmap(dialog.ui()->MsgIB, "ERRNSPROXY");
}

void LoadErrorCaption(TErrMsgForm& dialog) {
    // ERRCAPTION's slot 0 becomes the dialog's title, and its slot 1 names CaptionXIB and
    // CaptionXLbl.
    LoadLocalizedBitmap(dialog.ui()->CaptionTextIB, "ERRCAPTION");
}

void LoadProxyCaption(TProxySettingDlg& dialog) {
    LoadLocalizedBitmap(dialog.ui()->CaptionTextIB, "PROXYCAPTION");
}

} // namespace bitmaps
} // namespace quvo
