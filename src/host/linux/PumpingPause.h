// A short pause of the window's thread in which events keep flowing.
#pragma once

namespace quvo::hostnet {

// Keeps events flowing for `ms` milliseconds (off the window's thread it only sleeps). Unlike
// WaitPumping it also waits once the run has stopped: the repair's pauses are short, and a
// change that is being put back must still be finished then.
void PausePumping(int ms);

} // namespace quvo::hostnet
