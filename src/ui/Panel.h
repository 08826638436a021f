// Panel: a plain container whose background colour can be set, reporting mouse movement
// that no child took (for instance over a disabled child).
#pragma once

#include <QColor>
#include <QMouseEvent>
#include <QWidget>

namespace kit {

class Panel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit Panel(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

signals:
    void mouseMoved(QMouseEvent* event);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QColor color_;
};

// Label used as a click area over text that a picture draws.
class Label : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit Label(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

signals:
    void clicked();
    void mouseMoved(QMouseEvent* event);
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString text_;
    bool pressed_ = false;
};

} // namespace kit
