// Helpers for the borderless skinned windows: placement and dragging by a title picture.
#pragma once

#include <QPoint>

class QWidget;

namespace kit {

class Image;

// Moves a top-level window so that it is centred on the screen it is on.
void CenterOnScreen(QWidget* window);

// Lets the user drag a borderless window by a picture: press starts, movement moves the
// window by the cursor's screen movement, release ends. Screen positions are used, so
// the window's own movement does not feed back.
class DragMover {
public:
    DragMover(QWidget* window, Image* handle);

    bool dragging() const { return dragging_; }
    // Forgets a drag in progress (the window was hidden and shown again).
    void Reset() { dragging_ = false; }

private:
    QWidget* window_;
    bool dragging_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
};

} // namespace kit
