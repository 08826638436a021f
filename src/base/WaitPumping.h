// Waiting that keeps the window alive: pumps pending events while the time runs.
#pragma once

#include <cstdint>

namespace quvo {

// Milliseconds since an arbitrary start, wrapping like a 32-bit tick counter.
std::uint32_t TickCount();

// Processes pending events until at least `ms` milliseconds have passed on the steady clock,
// sleeping in the event loop in between (woken by the next event or at the deadline). Events
// are processed at least once, also for 0 ms. Off the GUI thread it only sleeps. Returns the
// milliseconds that passed. On the GUI thread it returns early once the run has stopped
// (base/RunStop.h), so a closed window is not held open by the rest of a step's waits.
std::uint32_t WaitPumping(std::uint32_t ms);

} // namespace quvo
