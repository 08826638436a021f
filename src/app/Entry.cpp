#include "app/Entry.h"

#include "app/FirstPaint.h"
#include "app/LanguageSwitch.h"
#include "app/MainFrm.h"
#include "app/SingleInstance.h"
#include "app/dialogs/ErrFrm.h"
#include "app/dialogs/ProxyDlg.h"
#include "host/TcpIpRepairHook.h"
#include "state/WizardState.h"
#include "ui/Application.h"

#include <exception>
#include <memory>
#include <string>

namespace quvo {

int RunWizard(int argc, char** argv) {
    SingleInstanceLock lock(kSingleInstanceName);
    if (!lock.acquired())
        return 0;

    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        (commandLine += argv[i]) += ' ';
    wizardState().language = LanguageFromCommandLine(commandLine);

    // Pictures are drawn pixel for pixel; the window is not scaled with the screen.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    kit::Application app(argc, argv);
    try {
        TMainForm mainForm;
        // The dialogs open only after a step has run: they are built once the main window's
        // first frame is drawn, so start-up draws it sooner. Destroyed before the window.
        std::unique_ptr<TErrMsgForm> errMsgForm;
        std::unique_ptr<TProxySettingDlg> proxySettingDlg;
        QObject::connect(&mainForm, &TMainForm::firstFrameShown, &mainForm, [&] {
            errMsgForm = std::make_unique<TErrMsgForm>();
            InstallTcpIpRepair(*errMsgForm);
            proxySettingDlg = std::make_unique<TProxySettingDlg>();
        });
        ReportFirstPaintIfAsked(&mainForm);
        mainForm.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        kit::Application::ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        kit::Application::ShowException(QString());
    }
    return 0;
}

} // namespace quvo
