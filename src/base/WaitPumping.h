// Waiting that keeps the window alive: pumps pending events while the time runs.
#pragma once

#include <cstdint>

namespace quvo {

// Milliseconds since an arbitrary start, wrapping like a 32-bit tick counter.
std::uint32_t TickCount();

// Processes all pending events, sleeps 1 ms, and repeats until at least `ms` milliseconds
// have passed on the steady clock. Events are
// processed at least once, also for 0 ms. Off the GUI thread it only sleeps. Returns the
// milliseconds that passed.
std::uint32_t WaitPumping(std::uint32_t ms);

} // namespace quvo
