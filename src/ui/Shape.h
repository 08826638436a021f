// Rectangle shape with a 1-pixel outline and an optional solid fill.
#pragma once

#include <QColor>
#include <QWidget>

namespace kit {

// A rectangle that ignores the mouse; each of its three properties can be changed at any time and
// shows on the next paint.
class Shape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool filled READ filled WRITE setFilled)
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor)

public:
    explicit Shape(QWidget* parent = nullptr);

    bool filled() const { return filled_; }
    void setFilled(bool on);
    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& color);
    QColor penColor() const { return penColor_; }
    void setPenColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // By default the shape is a white rectangle with a black outline.
    bool filled_ = true;
    QColor brushColor_ = Qt::white;
    QColor penColor_ = Qt::black;
};

} // namespace kit
