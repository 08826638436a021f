// The program's entry: single instance, language, the three windows and the event loop.
#pragma once

namespace quvo {

// Runs the wizard and returns the process exit code, which is always 0.
int RunWizard(int argc, char** argv);

} // namespace quvo
