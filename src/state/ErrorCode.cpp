/*
 * Maps each error code to its message picture, the window that shows it, whether the password box
 * appears and what OK does, all in one constant table searched by code.
 */
#include "state/ErrorCode.h"

#include <array>

namespace quvo {
namespace {

using enum OkAction;
using S = ErrorShownBy;

// Codes are distinct, so order does not matter; several share a picture, ERRIDLAN serving five
// codes. Only the wrong-password entry shows the password box.
constexpr std::array kErrors{
    ErrorInfo{kErrNoRouter, "ERRIDLAN", S::ErrorDialog, false, RetryDetection},
    ErrorInfo{kErrPcNeedsDhcp, "ERRIDDHCP", S::ErrorDialog, false, RepairThenRetry},
    ErrorInfo{kErrPcNeedsDhcpOld, "ERRIDDHCP", S::ErrorDialog, false, None},
    ErrorInfo{kErrPcNoDhcpServer, "ERRIDLOGIN", S::ErrorDialog, false, None},
    ErrorInfo{kErrWrongPassword, "ERRIDPWD", S::ErrorDialog, true, StorePasswordThenRetry},
    ErrorInfo{kErrWanDown, "ERRIDWAN", S::ErrorDialog, false, RetryDetection},
    ErrorInfo{kErrForgotPassword, "ERRIDRESET", S::ErrorDialog, false, None},
    ErrorInfo{kErrLoginNoAnswer, "ERRIDLAN", S::ErrorDialog, false, RetryDetection},
    ErrorInfo{kErrInputInvalid, "ERRISDATA", S::InPlace, false, None},
    ErrorInfo{kErrRouterNoAnswer, "ERRIDLAN", S::ErrorDialog, false, None},
    ErrorInfo{kErrStatusNoLogin, "ERRIDLAN", S::ErrorDialog, false, RerunStatusCheck},
    ErrorInfo{kErrStatusNoSettings, "ERRIDLAN", S::ErrorDialog, false, RerunStatusCheck},
    ErrorInfo{kErrStatusWanDown, "ERRIDWAN", S::ErrorDialog, false, RerunStatusCheck},
    ErrorInfo{kErrStatusBadSettings, "ERRNSSETTING", S::ErrorDialog, false, BackToWanChoice},
    ErrorInfo{kErrStatusNoDns, "ERRNSDNS", S::ErrorDialog, false, BackToWanChoice},
    ErrorInfo{kErrStatusProxy, "ERRNSPROXY", S::ProxyNotice, false, RerunStatusCheck},
    ErrorInfo{kErrStatusSupport, "ERRNSSUPPORT", S::ErrorDialog, false, None},
};

} // namespace

const ErrorInfo* FindErrorInfo(std::int32_t code) {
    // Linear search over the 17 entries; a code absent from the table, 0 included, gives nullptr.
    for (const auto& e : kErrors)
        if (e.code == code)
            return &e;
    return nullptr;
}

} // namespace quvo
