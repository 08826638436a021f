// The screen-wide cursor: the hourglass while a step runs, the normal cursor otherwise.
#pragma once

namespace kit {

enum class CursorShape { Default, Wait };

// Sets the cursor for the whole application. Setting the same shape twice is harmless:
// this is one value, not a stack.
void SetScreenCursor(CursorShape shape);
CursorShape ScreenCursorShape();

} // namespace kit
