/*
 * Keeps one application-wide cursor shape: switching to Wait pushes a wait override cursor,
 * switching back pops it, and repeating the current shape does nothing.
 */
#include "ui/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kit {
namespace {
CursorShape current = CursorShape::Default;
}

void SetScreenCursor(CursorShape shape) {
    if (shape == current)
        return;
    current = shape;
    if (shape == CursorShape::Wait)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

CursorShape ScreenCursorShape() {
    return current;
}

} // namespace kit
