// Every localised picture of the wizard: loading a picture by base name in the current
// language, the button hover pictures, and the named loads that also show or hide controls.
#pragma once

class QWidget;

namespace kit {
class Image;
}

namespace quvo {

class TMainForm;
class TErrMsgForm;
class TProxySettingDlg;

// Loads the picture base name + language suffix (e.g. BTNNEXT -> BTNNEXTFR) from the loaded
// language pack into the image, and gives the image the picture's text as its accessible
// name. A name the pack lacks throws kit::ResourceError; the image then keeps its picture.
void LoadLocalizedBitmap(kit::Image* image, const char* baseName);

// Base name of an image button's normal picture: BTNEXIT, BTNBACK, BTNNEXT or BTNLASTEXIT.
const char* ButtonBaseName(const QWidget* button);

// Empties the button's picture, then loads its hover picture (BTNNEXTOVER ...) or its
// normal one.
void SetButtonHover(kit::Image* button, bool hovered);

// The sub-panels of the internet-setting page that show a localised background.
enum class WanPanel { All, Static, Pppoe, Other, Pptp, L2tp, BigPond, Telia };

namespace bitmaps {

// Button faces of each page (the status page includes the finish button).
void LoadInstallButtons(TMainForm& f);
void LoadInternetButtons(TMainForm& f);
void LoadStatusButtons(TMainForm& f);

// Step lists.
void LoadInstallStepList(TMainForm& f);
void LoadInternetStepList(TMainForm& f);
void LoadStatusStepList(TMainForm& f);

// Install-device page: side text of step 1 to 4; description of step 1 to 3 (shown);
// the detection message (shown).
void LoadInstallStepMessage(TMainForm& f, int step);
void ShowInstallDescription(TMainForm& f, int step);
void ShowDetectionMessage(TMainForm& f);

// Internet-setting page: side text 0 to 4; the detection, confirmation and sending
// descriptions (shown); a sub-panel with its captions (shown); the wireless panel (its
// error labels hidden, shown); the key caption; the key hint, normal or as an error.
void LoadInternetStepMessage(TMainForm& f, int step);
void ShowWanDetectionDescription(TMainForm& f);
void ShowConfirmationDescription(TMainForm& f);
void ShowSendingDescription(TMainForm& f);
void ShowWanPanel(TMainForm& f, WanPanel panel);
void ShowWlanPanel(TMainForm& f);
void LoadWepKeyCaption(TMainForm& f);
void LoadWpaKeyCaption(TMainForm& f);
void LoadWepKeyDescription(TMainForm& f, bool valid);
void LoadWpaKeyDescription(TMainForm& f, bool valid);

// Network-status page: the side text (shown) and its hiding for the final step; the views
// of status step 1 and 2.
void ShowStatusStepMessage(TMainForm& f);
void HideStatusStepMessage(TMainForm& f);
void ShowStatusStep1(TMainForm& f);
void ShowStatusStep2(TMainForm& f);

// Dialog messages; the dialogs' title bars, whose texts are also the dialog's title and the
// name of its close box.
void LoadErrorMessage(TErrMsgForm& dialog, const char* baseName);
void LoadProxyMessage(TProxySettingDlg& dialog);
void LoadErrorCaption(TErrMsgForm& dialog);
void LoadProxyCaption(TProxySettingDlg& dialog);

} // namespace bitmaps
} // namespace quvo
