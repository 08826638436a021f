// Connects the TCP/IP repair to the error dialog's OK action for the "fixed address" error.
#pragma once

namespace quvo {

class TErrMsgForm;

// Makes the dialog's repair draw the main window at once and then switch the adapter named
// in WizardState to automatic addressing.
void InstallTcpIpRepair(TErrMsgForm& form);

} // namespace quvo
