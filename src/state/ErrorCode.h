// The error codes a failing step stores, with the message each shows and what OK does.
#pragma once

#include <cstdint>

namespace quvo {

enum ErrorCode : std::int32_t {
    kErrNoRouter = 10000,
    kErrPcNeedsDhcp = 10010,
    kErrPcNeedsDhcpOld = 10011,
    kErrPcNoDhcpServer = 10020,
    kErrWrongPassword = 10030,
    kErrWanDown = 10040,
    kErrForgotPassword = 10050,
    kErrLoginNoAnswer = 10090,
    kErrInputInvalid = 11000,
    kErrRouterNoAnswer = 11010,
    kErrStatusNoLogin = 12000,
    kErrStatusNoSettings = 12010,
    kErrStatusWanDown = 12020,
    kErrStatusBadSettings = 12030,
    kErrStatusNoDns = 12031,
    kErrStatusProxy = 12032,
    kErrStatusSupport = 12090,
};

// Which window reports a code.
enum class ErrorShownBy { ErrorDialog, ProxyNotice, InPlace, None };

// What the dialog's OK button does after closing the dialog.
enum class OkAction {
    None,
    RetryDetection,         // installStep := 3, install-device Next
    RepairThenRetry,        // repair the PC's TCP/IP settings, then as RetryDetection
    StorePasswordThenRetry, // adminPassword := the password box, then as RetryDetection
    RerunStatusCheck,       // statusStep := 0, network-status Next
    BackToWanChoice,        // internet page to the front, internetStep := 2, internet Back
};

struct ErrorInfo {
    std::int32_t code;
    const char* message; // base name of the message picture
    ErrorShownBy shownBy;
    bool passwordBox; // the dialog shows the password box and the link area
    OkAction okAction;
};

// The table entry of a code, or nullptr for a code not in the table.
const ErrorInfo* FindErrorInfo(std::int32_t code);

} // namespace quvo
