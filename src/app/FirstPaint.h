// Start-up measurement support: when QUVO_BENCH_FIRST_PAINT is set, the watched window
// prints "first-paint <monotonic ns>" on stdout once its first frame has been painted,
// and with the value "exit" the program then quits. Used by the start-up benchmark.
#pragma once

class QWidget;

namespace quvo {

void ReportFirstPaintIfAsked(QWidget* window);

} // namespace quvo
