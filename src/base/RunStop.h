// Ending the run when the main window closes while a step is under way. Steps wait by
// pumping events, so the window can be closed (its close box, Alt+F4) in the middle of one;
// from then on every wait returns at once, no router request starts, no dialog opens, and
// each step routine ends at its next check, so nothing more is sent to the router.
#pragma once

namespace quvo {

// The main window has closed: the run ends.
void StopRun();
// True once the run has ended.
bool RunStopped();
// A new run (tests that start the window again in one process).
void ResetRunStop();

} // namespace quvo
