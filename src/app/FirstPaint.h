// Start-up measurement support: when QUVO_BENCH_FIRST_PAINT is set, the watched window
// prints "first-paint <monotonic ns> <peak resident KiB>" on stdout once its first frame
// has been painted and has reached the window system (on X11: the server has handled it),
// and with the value "exit" the program then quits. Used by the start-up benchmark.
#pragma once

class QWidget;

namespace quvo {

void ReportFirstPaintIfAsked(QWidget* window);

} // namespace quvo
