// The main window's controls as one record: the pages with the controls that start-up shows
// (MainForm.ui) and the Internet-setting page's input panels (InternetFields.ui). The panels
// hold the edit boxes, combo boxes and radio buttons, the window's only text controls; the
// window builds them after its first frame, so start-up loads no fonts (see TMainForm::ui).
#pragma once

#include "ui_InternetFields.h"
#include "ui_MainForm.h"

namespace Ui {

class MainForm : public MainFormPages, public InternetFields {
public:
    // Every control pointer starts empty until its form's setupUi has run.
    MainForm() : MainFormPages(), InternetFields() {}
};

} // namespace Ui
