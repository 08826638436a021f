/*
 * Maps command-line switches to a language code by plain substring search.
 */
#include "app/LanguageSwitch.h"

#include "state/WizardState.h"

namespace quvo {

int LanguageFromCommandLine(std::string_view commandLine) {
    static constexpr struct {
        std::string_view language;
        int code;
    } kSwitches[] = {{"-FR", kFrench}, {"-GE", kGerman}, {"-IT", kItalian}, {"-SP", kSpanish}};
    // Table order breaks ties: "-GE -FR" gives kFrench, because "-FR" is checked first.
    for (const auto& s : kSwitches)
        if (commandLine.find(s.language) != std::string_view::npos)
            return s.code;
    return kEnglish;
}

} // namespace quvo
