#include "host/TcpIpRepairHook.h"

#include "app/Forms.h"
#include "app/MainFrm.h"
#include "app/dialogs/ErrFrm.h"
#include "host/TcpIpRepair.h"

namespace quvo {

void InstallTcpIpRepair(TErrMsgForm& form) {
    form.repairTcpIp = [] {
        SwitchAdapterToDhcp([] {
            if (TMainForm* main = forms().MainForm)
                main->repaint();
        });
    };
}

} // namespace quvo
