// The program's three windows, created once at start-up and reachable by every handler.
#pragma once

namespace quvo {

class TMainForm;
class TErrMsgForm;
class TProxySettingDlg;

struct Forms {
    TMainForm* MainForm = nullptr;
    TErrMsgForm* ErrMsgForm = nullptr;
    TProxySettingDlg* ProxySettingDlg = nullptr;
};

Forms& forms();

} // namespace quvo
