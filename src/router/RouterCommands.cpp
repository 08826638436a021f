/*
 * Turns the wizard form's entries into router command URLs and sends them. The WAN command comes
 * from kWanRows: the row of the chosen type gives the template, an optional fixed text and the
 * ordered key and field pairs, whose texts ReadWanFields collects through WanFieldBox, indexed by
 * WanField. The wireless command is built from a WirelessSettings snapshot, and the security
 * choice sets both its extra keys and its wait. Each send goes through SendRouterCommand with the
 * router URL and admin password held in wizardState.
 */
#include "router/RouterCommands.h"

#include "app/MainFrm.h"
#include "base/WaitPumping.h"
#include "router/RouterRequests.h"
#include "state/WizardState.h"
#include "ui_MainForm.h"

#include <initializer_list>
#include <iterator>

namespace quvo {
namespace {

using F = WanField;

// The key carries its leading '&' and trailing '=', so the value follows it directly.
struct WanParameter {
    const char* key;
    WanField field;
};

struct WanRow {
    std::int32_t wanType;
    const char* templ;
    const char* fixedText; // appended before the parameters (PPPoE's type key)
    // Empty for the types whose template already says everything, such as dynamic.
    std::initializer_list<WanParameter> parameters;
};

// One row per connection type: template, then key and field in the order sent.
const WanRow kWanRows[] = {
    {kWanDynamic, "%s/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100&lf=0037&ai=0&DF01=x", "", {}},
    {kWanStatic, "%s/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0000&lf=003F&ai=0", "",
     {{"&WI=", F::StaticIp}, {"&WN=", F::StaticMask}, {"&WG=", F::StaticGateway},
      {"&ID00=", F::StaticDns1}, {"&ID01=", F::StaticDns2}}},
    {kWanPppoe, "%s/cgi-bin/prim?rc=@&rf=0008&rd=quvo&lf=0037&ai=0", "&Wt=0200",
     {{"&IU0=", F::PppoeUser}, {"&IW0=", F::PppoePassword}, {"&IT0=", F::PppoeService}}},
    {kWanPptp, "%s/cgi-bin/prim?rc=@&rf=1000&rd=quvo&Wt=0300&lf=0037&ai=0", "",
     {{"&WI=", F::PptpIp}, {"&WN=", F::PptpMask}, {"&WG=", F::PptpServer},
      {"&IU0=", F::PptpAccount}, {"&IW0=", F::PptpPassword}}},
    {kWanL2tp, "%s/cgi-bin/prim?rc=@&rf=4000&rd=quvo&Wt=0700&lf=0037&ai=0", "",
     {{"&WI=", F::L2tpIp}, {"&WN=", F::L2tpMask}, {"&WG=", F::L2tpGateway},
      {"&DI0=", F::L2tpServer}, {"&IU0=", F::L2tpAccount}, {"&IW0=", F::L2tpPassword}}},
    {kWanBigPond, "%s/cgi-bin/prim?rc=@&rf=2000&rd=quvo&Wt=0101&lf=0037&ai=0&DF01=x", "",
     {{"&IU0=", F::BigPondAccount}, {"&IW0=", F::BigPondPassword},
      {"&IT0=", F::BigPondServer}}},
    {kWanTelia, "%s/cgi-bin/prim?rc=@&rf=8000&rd=quvo&Wt=0104&lf=0037&ai=0&DF01=x", "",
     {{"&IU0=", F::TeliaUser}, {"&IW0=", F::TeliaPassword}}},
};

constexpr std::uint32_t kCommandWaitMs = 2000;
constexpr std::uint32_t kWpaCommandWaitMs = 25000;
// Extra pause after an accepted restart, before the caller goes on.
constexpr std::uint32_t kRestartSettleMs = 5000;

// toStdString converts to UTF-8, so non-ASCII text reaches AppendQueryValue as multi-byte
// sequences.
std::string Utf8(const QLineEdit* box) {
    return box->text().toStdString();
}

} // namespace

std::optional<CommandUrl> BuildWanCommand(std::int32_t wanType, std::string_view baseUrl,
                                          const WanFieldTexts& fields) {
    // The first matching row wins; a type with no row falls through to nullopt.
    for (const WanRow& row : kWanRows) {
        if (row.wanType != wanType)
            continue;
        CommandUrl url(row.templ, baseUrl);
        url.Append(row.fixedText);
        for (const WanParameter& p : row.parameters)
            url.AppendParameter(p.key, fields[static_cast<std::size_t>(p.field)]);
        // Returned even when too long; SendRouterCommand checks fits and refuses to send it.
        return url;
    }
    return std::nullopt;
}

WirelessCommand BuildWirelessCommand(std::string_view baseUrl, const WirelessSettings& w) {
    CommandUrl url("%s/cgi-bin/wlap?RC=@&rf=0010&Xf=1&KM0=x&ZW0=o&rd=quvo", baseUrl);
    url.AppendParameter("&ZN=", w.ssid);
    url.AppendParameter("&ZC=", w.channel);
    switch (w.securityIndex) {
    case 1:
        url.Append("&CS=1&ZS=129");
        url.AppendParameter("&ZO0=", w.key);
        return {url, kCommandWaitMs};
    case 2:
        // Append writes text as given, so "%23" reaches the router already encoded, whereas
        // AppendParameter would encode its '%' again.
        url.Append("&KM%23=00FF&KM4=o&CS=2&KM5=x");
        url.AppendParameter("&PK=", w.key);
        return {url, kWpaCommandWaitMs};
    // Also catches -1 (no selection) and any unknown index, so they send no security.
    default:
        url.Append("&CS=0");
        return {url, kCommandWaitMs};
    }
}

int WanFieldLength(WanField field) {
    switch (field) {
    case F::StaticIp:
    case F::StaticMask:
    case F::StaticGateway:
    case F::StaticDns1:
    case F::StaticDns2:
    case F::PptpIp:
    case F::PptpMask:
    case F::PptpServer:
    case F::L2tpIp:
    case F::L2tpMask:
    case F::L2tpGateway:
        return kAddressFieldLength;
    case F::PppoePassword:
    case F::PptpPassword:
    case F::L2tpPassword:
    case F::BigPondPassword:
    case F::TeliaPassword:
        return kPasswordFieldLength;
    // Also covers L2tpServer and BigPondServer, which hold names rather than dotted quads and so
    // get the 64-character limit.
    default:
        return kAccountFieldLength;
    }
}

QLineEdit* WanFieldBox(TMainForm& form, WanField field) {
    auto* ui = form.ui();
    // The order must match WanField's enumerators one by one; the static_assert checks only that
    // the counts agree.
    QLineEdit* const boxes[] = {
        ui->StaticIPEB,          ui->StaticMaskEB,          ui->StaticGatewayEB,
        ui->StaticDNS1EB,        ui->StaticDNS2EB,          ui->PPPoEUsernameEB,
        ui->PPPoEPasswordEB,     ui->ISWANPPPoEServiceEB,   ui->ISWANPPTPIPEB,
        ui->ISWANPPTPMaskEB,     ui->ISWANPPTPServerIPEB,   ui->ISWANPPTPAccountEB,
        ui->ISWANPPTPPasswordEB, ui->ISWANL2TPIPEB,         ui->ISWANL2TPMaskEB,
        ui->ISWANL2TPGatewayEB,  ui->ISWANL2TPServerIPEB,   ui->ISWANL2TPAccountEB,
        ui->ISWANL2TPPasswordEB, ui->ISWANBigPondAccountEB, ui->ISWANBigPondPasswordEB,
        ui->ISWANBigPondServerEB, ui->ISWANTeliaUsernameEB, ui->ISWANTeliaPasswordEB,
    };
    static_assert(std::size(boxes) == static_cast<std::size_t>(WanField::Count));
    return boxes[static_cast<std::size_t>(field)];
}

WanFieldTexts ReadWanFields(TMainForm& form) {
    WanFieldTexts texts;
    // Reads every field, including those of types not chosen; BuildWanCommand picks only the ones
    // its row names.
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = Utf8(WanFieldBox(form, static_cast<WanField>(i)));
    return texts;
}

WirelessSettings ReadWirelessSettings(TMainForm& form) {
    auto* ui = form.ui();
    WirelessSettings w;
    w.ssid = Utf8(ui->WLANSSIDEB);
    // An index of -1 means nothing is selected; the empty text then goes out as "&ZC=" with no
    // value.
    w.channel = ui->WLANCHCB->currentIndex() >= 0 ? ui->WLANCHCB->currentText().toStdString()
                                                  : std::string();
    // The raw combo index is used, so the combo's entries must stay in the order none, WEP,
    // WPA-PSK.
    w.securityIndex = ui->WLANSecurityCB->currentIndex();
    w.key = Utf8(ui->WLANKeyEB);
    return w;
}

bool SendWanSettings(TMainForm& form) {
    const WizardState& s = wizardState();
    const auto url = BuildWanCommand(s.wanType, s.routerUrl.view(), ReadWanFields(form));
    // An unknown type returns here before any request, so no failure flag or code is set.
    if (!url)
        return false;
    return SendRouterCommand(*url, s.adminPassword.view(), kCommandWaitMs);
}

bool SendWirelessSettings(TMainForm& form) {
    const WizardState& s = wizardState();
    const WirelessCommand c = BuildWirelessCommand(s.routerUrl.view(), ReadWirelessSettings(form));
    return SendRouterCommand(c.url, s.adminPassword.view(), c.waitMs);
}

bool RestartRouter() {
    const WizardState& s = wizardState();
    // The restart command carries no parameters.
    const CommandUrl url("%s/cgi-bin/rebo?", s.routerUrl.view());
    if (!SendRouterCommand(url, s.adminPassword.view(), kCommandWaitMs))
        return false;
    // Reached only after success; a failed restart returns at once without the pause.
    WaitPumping(kRestartSettleMs);
    return true;
}

} // namespace quvo
