// Every base name a language pack must hold (each with the pack's language suffix).
#pragma once

#include <array>
#include <string_view>

namespace quvo {

// The count 59 must match the list: with fewer names std::array fills the rest with empty views,
// and with more it does not compile. Each name is looked for with the pack's language suffix, so a
// picture added to the packs needs its base name here.
inline constexpr std::array<std::string_view, 59> kLocalizedBaseNames{
    "BTNEXIT",      "BTNEXITOVER",   "BTNBACK",     "BTNBACKOVER",     "BTNNEXT",
    "BTNNEXTOVER",  "BTNLASTEXIT",   "BTNLASTEXITOVER",
    "IDSTEPLIST",   "IDSTEP1MSG",    "IDSTEP2MSG",  "IDSTEP3MSG",      "IDSTEP4MSG",
    "IDP1MSG",      "IDP2MSG",       "IDP3MSG",     "IDP4MSG",
    "ISSTEPLIST",   "ISSTEP0MSG",    "ISSTEP1MSG",  "ISSTEP2MSG",      "ISSTEP3MSG",
    "ISSTEP4MSG",   "ISP0MSG",       "ISP4MSG1",    "ISP4MSG2",
    "ISWAN1PL",     "ISSTATICPL",    "ISPPPOEPL",   "ISWAN2PL",        "ISPPTPPL",
    "ISL2TPPL",     "ISBIGPONDPL",   "ISTELIAPL",   "ISWLANPL",
    "WEPKEY",       "WPAKEY",        "WEPKEYDESC",  "WEPKEYDESCERR",   "WPAKEYDESC",
    "WPAKEYDESCERR",
    "NSSTEPLIST",   "NSSTEP1MSG",    "NSP1MSG",     "NSP2MSG",         "NSJOINCODE",
    "ERRCAPTION",   "PROXYCAPTION",
    "ERRIDLAN",     "ERRIDDHCP",     "ERRIDLOGIN",  "ERRIDPWD",        "ERRIDWAN",
    "ERRIDRESET",   "ERRISDATA",     "ERRNSSETTING", "ERRNSDNS",       "ERRNSPROXY",
    "ERRNSSUPPORT",
};

} // namespace quvo
