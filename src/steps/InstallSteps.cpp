#include "steps/InstallSteps.h"

#include "app/MainFrm.h"
#include "app/resources/LocalizedBitmaps.h"
#include "ui_MainForm.h"

namespace quvo {
namespace {

// The same in both directions: illustration, description, side text.
void ShowCablingStep(TMainForm& form, int step, QWidget* illustration) {
    if (illustration->isHidden())
        illustration->setVisible(true);
    bitmaps::ShowInstallDescription(form, step);
    bitmaps::LoadInstallStepMessage(form, step);
}

} // namespace

void ShowInstallStep1(TMainForm& form, bool) {
    ShowCablingStep(form, 1, form.ui()->InstallDeviceStep1IB);
}

void ShowInstallStep2(TMainForm& form, bool) {
    ShowCablingStep(form, 2, form.ui()->InstallDeviceStep2IB);
}

void ShowInstallStep3(TMainForm& form, bool) {
    ShowCablingStep(form, 3, form.ui()->InstallDeviceStep3IB);
}

void RegisterInstallSteps(TMainForm& form) {
    auto& table = form.controller().steps().install;
    table[1] = [&form](bool d) { ShowInstallStep1(form, d); };
    table[2] = [&form](bool d) { ShowInstallStep2(form, d); };
    table[3] = [&form](bool d) { ShowInstallStep3(form, d); };
}

} // namespace quvo
