/*
 * Panel and Label event handling: both turn on mouse tracking, so moves are reported without a
 * held button. A Panel paints its background only while a valid colour is set. A Label draws its
 * text wrapped from the top-left corner, and turns a left press followed by a left release inside
 * its rectangle into clicked.
 */
#include "ui/Panel.h"

#include <QMouseEvent>
#include <QPainter>

namespace kit {

Panel::Panel(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

void Panel::setColor(const QColor& color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    // An invalid colour, such as a default QColor, turns autofill off, so the panel shows whatever
    // lies beneath it.
    setAutoFillBackground(color.isValid());
}

void Panel::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event);
}

Label::Label(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

void Label::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void Label::paintEvent(QPaintEvent*) {
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

void Label::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}

void Label::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event);
}

void Label::leaveEvent(QEvent*) {
    emit mouseLeft();
}

} // namespace kit
