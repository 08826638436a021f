// The internet-setting page: the WAN type the router detected and the user's choice of it,
// the fields of each connection type (prefilled from the PC's dial-up entries), the wireless
// network, the confirmation, and the sending of everything with the router's restart.
#pragma once

#include <QString>

namespace quvo {

class TMainForm;

// The page's step routines and control handlers. Each routine reads as its numbered
// algorithm; the pictures and the progress bar are left to their helpers.
class InternetSettingPage {
public:
    explicit InternetSettingPage(TMainForm& form) : form_(form) {}

    // Steps 1 to 6. `stepDirection` is true when the step is entered by Next.
    void ShowWanTypeChoice(bool stepDirection);
    void ShowWanFields(bool stepDirection);
    void ShowOtherWanFields(bool stepDirection);
    void ShowWirelessSettings(bool stepDirection);
    void ShowConfirmation(bool stepDirection);
    void SendSettings();

    // The L2TP panel's address choice: a dynamic address puts 0.0.0.0 into the three
    // address boxes and disables them; a static one enables them and keeps their texts.
    void ISWANL2TPDHCPRBClick();
    void ISWANL2TPStaticIPRBClick();
    // Its labels check their radio button; checking one that was not checked runs its click
    // handler, as a click on the radio button itself would.
    void ISWANL2TPDHCPLblClick();
    void ISWANL2TPStaticIPLblClick();
    // The user picked a security choice: marks go, the choice's controls are shown.
    void WLANSecurityCBSelect();

    // Empties the security list and fills it with its three choices in the window's language,
    // the first one selected.
    void FillSecurityList();
    // Shows the key box, its caption and hint for the selected security choice and sets the
    // key's length limit. The key text is kept across choices.
    void ApplySecurityChoice();

private:
    void SetKeyLimit(int maxLength);

    TMainForm& form_;
    // The key as the user last had it, so that a shorter limit (which cuts the box's text)
    // does not lose the rest of it when a longer one comes back.
    QString fullKey_;
};

// Creates the page for the form and puts its step routines, input checks and handlers into
// the form's page controller and controls.
void RegisterInternetSteps(TMainForm& form);

} // namespace quvo
