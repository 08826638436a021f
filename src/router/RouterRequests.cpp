#include "router/RouterRequests.h"

#include "base/FindNoCase.h"
#include "base/RunStop.h"
#include "base/WaitPumping.h"
#include "state/ErrorCode.h"
#include "state/WizardState.h"

#include <array>
#include <string>

namespace quvo {
namespace {

constexpr const char* kUser = "admin";
constexpr const char* kLoginPage = "%s/quvo.htm?rc=&rf=0004";
constexpr const char* kStatusPage = "%s/quvo.htm?rc=&rf=0020";
constexpr std::uint32_t kStatusLoginWaitMs = 1200;
constexpr std::uint32_t kStatusPageWaitMs = 1000;
constexpr std::uint32_t kProbeWaitMs = 1000;
constexpr std::uint32_t kLoginWaitMs = 1300;
constexpr std::uint32_t kWanDetectWaitMs = 1500;
constexpr std::uint32_t kPageWaitMs = 1000;

// The request each area of the wizard has under way; empty between requests.
std::array<THTTPCThread*, 4> slots{};

ReplyBuffer loginReply{};
ReplyBuffer statusReply{}; // the network-status page's two requests only
ReplyBuffer wanDetectReply{};

void Fail(bool WizardState::*flag, std::int32_t code) {
    WizardState& s = wizardState();
    s.*flag = true;
    s.errorCode = code;
}

} // namespace

bool RunRouterRequest(RequestSlot slot, std::string_view url, std::string_view password,
                      std::uint32_t waitMs, ReplyBuffer* reply) {
    THTTPCThread*& held = slots[static_cast<std::size_t>(slot)];
    if (held != nullptr) {
        held->Stop();
        held = nullptr;
    }
    // Once the window has closed nothing more goes to the router.
    if (RunStopped())
        return false;
    THTTPCThread* request = THTTPCThread::Create();
    held = request;
    request->Resume();
    request->StartGet(std::string(url).c_str(), kUser, std::string(password).c_str());
    WaitPumping(waitMs);
    // A handler that ran during the wait may have started another request in this slot,
    // which stopped ours: then ours is gone and counts as failed.
    if (held != request)
        return false;
    if (RunStopped()) {
        request->Stop();
        held = nullptr;
        return false;
    }
    const bool succeeded = request->Succeeded();
    if (succeeded && reply != nullptr) {
        std::uint16_t length = 0;
        request->CopyReply(*reply, length);
    }
    request->Stop();
    held = nullptr;
    return succeeded;
}

bool ProbeRouterHttp(std::string_view baseUrl, std::string_view password) {
    if (RunRouterRequest(RequestSlot::InstallProbe, baseUrl, password, kProbeWaitMs))
        return true;
    Fail(&WizardState::installStepFailed, kErrWrongPassword);
    return false;
}

namespace {

// Where a page keeps its login check, how long it waits, and the codes of its two failures.
struct LoginCheck {
    RequestSlot slot;
    std::uint32_t waitMs;
    ReplyBuffer& reply;
    bool WizardState::*failedFlag;
    std::int32_t noAnswer;
    std::int32_t wanDown;
};

// The login page must answer within the wait and must not report the WAN side down.
bool RunLoginCheck(const LoginCheck& c, std::string_view baseUrl, std::string_view password) {
    const CommandUrl url(kLoginPage, baseUrl);
    c.reply[0] = '\0';
    if (!RunRouterRequest(c.slot, url.text(), password, c.waitMs, &c.reply)) {
        Fail(c.failedFlag, c.noAnswer);
        return false;
    }
    if (FindNoCase(c.reply.data(), ",0000")) {
        Fail(c.failedFlag, c.wanDown);
        return false;
    }
    return true;
}

} // namespace

bool CheckRouterLogin(std::string_view baseUrl, std::string_view password) {
    return RunLoginCheck({RequestSlot::InstallProbe, kLoginWaitMs, loginReply,
                          &WizardState::installStepFailed, kErrLoginNoAnswer, kErrWanDown},
                         baseUrl, password);
}

bool StatusLoginCheck(std::string_view baseUrl, std::string_view password) {
    return RunLoginCheck({RequestSlot::Status, kStatusLoginWaitMs, statusReply,
                          &WizardState::statusStepFailed, kErrStatusNoLogin, kErrStatusWanDown},
                         baseUrl, password);
}

bool ReadWanStatus(std::string_view baseUrl, std::string_view password, FixedText<17>& wanGateway,
                   FixedText<17>& dnsServer) {
    wanGateway.clear();
    dnsServer.clear();
    const CommandUrl url(kStatusPage, baseUrl);
    statusReply[0] = '\0';
    if (!RunRouterRequest(RequestSlot::Status, url.text(), password, kStatusPageWaitMs,
                          &statusReply)) {
        Fail(&WizardState::statusStepFailed, kErrStatusNoLogin);
        return false;
    }
    return WanStatusOf(statusReply.data(), wanGateway, dnsServer);
}

bool TestProxyConnection(std::string_view proxyUrl) {
    THTTPCThread*& held = slots[static_cast<std::size_t>(RequestSlot::Status)];
    if (held != nullptr) {
        held->Stop();
        held = nullptr;
    }
    if (RunStopped())
        return false;
    THTTPCThread* test = THTTPCThread::Create();
    held = test;
    test->Resume();
    const bool connected = test->TryConnect(std::string(proxyUrl).c_str());
    // A handler that ran during the attempt may have taken the slot (and stopped ours).
    if (held == test) {
        test->Stop();
        held = nullptr;
    }
    return connected;
}

DetectedWanType ReadDetectedWanType() {
    const WizardState& s = wizardState();
    const CommandUrl url(kLoginPage, s.routerUrl.view());
    wanDetectReply[0] = '\0';
    if (!RunRouterRequest(RequestSlot::WanDetect, url.text(), s.adminPassword.view(),
                          kWanDetectWaitMs, &wanDetectReply))
        return DetectedWanType::NoReading;
    return DetectedWanTypeOf(wanDetectReply.data());
}

bool SendRouterCommand(const CommandUrl& url, std::string_view password, std::uint32_t waitMs) {
    // A command is never cut: one that does not fit is not sent at all.
    if (url.fits() && RunRouterRequest(RequestSlot::Settings, url.text(), password, waitMs))
        return true;
    Fail(&WizardState::internetStepFailed, kErrRouterNoAnswer);
    return false;
}

bool FetchRouterPage(std::string_view url, std::string_view password, ReplyBuffer& out) {
    out[0] = '\0';
    if (RunRouterRequest(RequestSlot::Settings, url, password, kPageWaitMs, &out))
        return true;
    out[0] = '\0';
    Fail(&WizardState::internetStepFailed, kErrRouterNoAnswer);
    return false;
}

const char* LoginReply() {
    return loginReply.data();
}

const char* WanDetectReply() {
    return wanDetectReply.data();
}

} // namespace quvo
