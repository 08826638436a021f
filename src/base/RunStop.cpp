#include "base/RunStop.h"

namespace quvo {
namespace {

// Touched by the GUI thread alone, as every step is.
bool stopped = false;

} // namespace

void StopRun() {
    stopped = true;
}

bool RunStopped() {
    return stopped;
}

void ResetRunStop() {
    stopped = false;
}

} // namespace quvo
