// Picks the display language from the command line.
#pragma once

#include <string_view>

namespace quvo {

// The switches "-FR", "-GE", "-IT" and "-SP" are searched as case-sensitive substrings
// anywhere in the command line, in that order; the first found wins; none means English.
int LanguageFromCommandLine(std::string_view commandLine);

} // namespace quvo
