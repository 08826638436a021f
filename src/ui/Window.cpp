/*
 * Centres a window in its screen's available area, falling back to the primary screen, and turns a
 * picture's press, move and release signals into dragging a window. DragMover keeps the last
 * global cursor position and moves the window by each difference. The lambdas capture the mover by
 * pointer, so the mover must outlive the handle's connections.
 */
#include "ui/Window.h"

#include "ui/Image.h"

#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kit {

void CenterOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

DragMover::DragMover(QWidget* window, Image* handle) : window_(window) {
    QObject::connect(handle, &Image::mousePressed, handle, [this](QMouseEvent* event) {
        dragging_ = true;
        const QPoint p = event->globalPosition().toPoint();
        lastX_ = p.x();
        lastY_ = p.y();
    });
    QObject::connect(handle, &Image::mouseMoved, handle, [this](QMouseEvent* event) {
        if (!dragging_)
            return;
        const QPoint p = event->globalPosition().toPoint();
        window_->move(window_->pos() + QPoint(p.x() - lastX_, p.y() - lastY_));
        lastX_ = p.x();
        lastY_ = p.y();
    });
    QObject::connect(handle, &Image::mouseReleased, handle,
                     [this](QMouseEvent*) { dragging_ = false; });
}

} // namespace kit
