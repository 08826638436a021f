/*
 * Paints an optionally filled rectangle with a one-pixel outline; each setter repaints, and mouse
 * events pass through it.
 */
#include "ui/Shape.h"

#include <QPainter>

namespace kit {

Shape::Shape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFilled(bool on) {
    filled_ = on;
    update();
}

void Shape::setBrushColor(const QColor& color) {
    brushColor_ = color;
    update();
}

void Shape::setPenColor(const QColor& color) {
    penColor_ = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (filled_)
        painter.fillRect(rect(), brushColor_);
    painter.setPen(penColor_);
    // Shrunk by one so the outline's right and bottom edges stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kit
