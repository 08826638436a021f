// Install-device steps 1 to 3: the cabling instructions, each an illustration with its
// description and side text.
#pragma once

namespace quvo {

class TMainForm;

void ShowInstallStep1(TMainForm& form, bool stepDirection);
void ShowInstallStep2(TMainForm& form, bool stepDirection);
void ShowInstallStep3(TMainForm& form, bool stepDirection);

// Puts the install-device step routines into the form's page controller.
void RegisterInstallSteps(TMainForm& form);

} // namespace quvo
