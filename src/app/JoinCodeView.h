// The closing view's join code: the QR code of the wireless network the router accepted in
// this run, with the pack's caption and the network's name under it, in the side column the
// closing view leaves free. It shows and hides with the Finish button.
#pragma once

namespace quvo {

class TMainForm;

// Base name of the caption picture.
inline constexpr const char* kJoinCodeCaption = "NSJOINCODE";

// Draws the join code into the status page's code picture and shows it, or hides it when no
// wireless command succeeded in this run. A caption the pack lacks throws kit::ResourceError.
void ShowJoinCode(TMainForm& form);

} // namespace quvo
