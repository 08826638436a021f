// The one record of the wizard's run, shared by every page and step on the GUI thread.
#pragma once

#include "base/FixedText.h"

#include <array>
#include <cstdint>

namespace quvo {

class LanguagePack;

// An IPv4 address as 4 bytes, first octet first.
using Ipv4Bytes = std::array<std::uint8_t, 4>;

// Display languages, numbered as the command-line switch table numbers them.
enum Language : std::int32_t {
    kEnglish = 1,
    kFrench = 2,
    kGerman = 3,
    kItalian = 4,
    kSpanish = 5,
};

// The image buttons whose hover picture is tracked, in the order of `hoverState`.
enum HoverFlag : std::size_t {
    kHoverInstallBack,
    kHoverInstallNext,
    kHoverInstallExit,
    kHoverInternetBack,
    kHoverInternetNext,
    kHoverInternetExit,
    kHoverStatusBack,
    kHoverStatusNext,
    kHoverStatusExit,
    kHoverStatusFinish,
    kHoverFlagCount,
};

// WAN connection types.
enum WanType : std::int32_t {
    kWanOther = 0, // the "Other" choice, replaced by PPTP or L2TP before its step ends
    kWanDynamic = 1,
    kWanStatic = 2,
    kWanPppoe = 3,
    kWanPptp = 4,
    kWanL2tp = 5,
    kWanBigPond = 6,
    kWanTelia = 7,
};

struct WizardState {
    std::int32_t language = kEnglish;
    const LanguagePack* resourceLibrary = nullptr;
    bool isNtFamily = true;

    std::int32_t installStep = 0;
    std::int32_t internetStep = 0;
    std::int32_t statusStep = 0;
    bool installStepFailed = false;
    bool internetStepFailed = false;
    bool statusStepFailed = false;

    std::int32_t errorCode = 0;
    std::int32_t wanType = 0;
    FixedText<31> adminPassword; // at most 30 characters
    std::int32_t statusFailCount = 0;
    FixedText<17> wanGateway;
    FixedText<17> dnsServer;
    FixedText<256> proxyUrl;

    Ipv4Bytes pcAddress{};
    Ipv4Bytes pcGateway{};
    Ipv4Bytes routerAddress{};
    FixedText<256> routerUrl;
    FixedText<40> adapterName; // at most 39 characters

    std::array<bool, kHoverFlagCount> hoverState{};
};

// The process-wide record. Only the GUI thread touches it.
WizardState& wizardState();

} // namespace quvo
