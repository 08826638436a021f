#include "ui/Image.h"

#include "ui/Panel.h"

#include <QAccessibleWidget>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace kit {

Image::Image(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

QPixmap Image::picture() const {
    loadArtwork();
    return picture_;
}

void Image::setArtwork(const QString& path) {
    artwork_ = path;
    update();
}

void Image::loadArtwork() const {
    if (artwork_.isEmpty())
        return;
    auto* self = const_cast<Image*>(this);
    const QString path = std::exchange(self->artwork_, QString());
    self->setPicture(QPixmap(path));
}

void Image::setPicture(const QPixmap& picture) {
    artwork_.clear();
    picture_ = picture;
    ++pictureChanges_;
    if (autoSize_ && !picture_.isNull())
        resize(picture_.size());
    rebuildShown();
}

void Image::clearPicture() {
    artwork_.clear();
    picture_ = QPixmap();
    ++pictureChanges_;
    rebuildShown();
}

void Image::setTransparent(bool on) {
    transparent_ = on;
    rebuildShown();
}

void Image::setAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull())
        resize(picture_.size());
}

void Image::setStretch(bool on) {
    stretch_ = on;
    update();
}

void Image::setProportional(bool on) {
    proportional_ = on;
    update();
}

void Image::rebuildShown() {
    shown_ = picture_;
    if (transparent_ && !picture_.isNull()) {
        const QImage image = picture_.toImage();
        const QColor key = image.pixelColor(0, image.height() - 1);
        shown_.setMask(picture_.createMaskFromColor(key, Qt::MaskInColor));
    }
    update();
}

void Image::paintEvent(QPaintEvent*) {
    loadArtwork();
    if (shown_.isNull())
        return;
    QPainter painter(this);
    QRect target(QPoint(0, 0), shown_.size());
    if (stretch_ || proportional_) {
        QSize size = shown_.size();
        if (proportional_)
            size.scale(this->size(), Qt::KeepAspectRatio);
        else
            size = this->size();
        target = QRect(QPoint(0, 0), size);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != shown_.size());
    painter.drawPixmap(target, shown_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    emit mousePressed(event);
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    emit mouseReleased(event);
    if (click)
        emit clicked();
}

void Image::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    emit mousePressed(event);
}

void Image::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event);
}

void Image::changeEvent(QEvent* event) {
    // A disabled control lets the mouse through to whatever lies below it.
    if (event->type() == QEvent::EnabledChange) {
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        pressed_ = false;
    }
    QWidget::changeEvent(event);
}

ImageButton::ImageButton(QWidget* parent) : Image(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

namespace {

// An image button as a screen reader sees it: a push button named by its picture's text.
class ImageButtonAccessible : public QAccessibleWidget {
public:
    explicit ImageButtonAccessible(ImageButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled())
            emit static_cast<ImageButton*>(widget())->clicked();
    }
};

// A click area over text that a picture draws ("Forgot the password?", an option's name): a
// link to screen readers, named by that text, that can be pressed like a click.
class ClickAreaAccessible : public QAccessibleWidget {
public:
    explicit ClickAreaAccessible(Label* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled())
            emit static_cast<Label*>(widget())->clicked();
    }
};

QAccessibleInterface* ImageButtonFactory(const QString& className, QObject* object) {
    if (object == nullptr)
        return nullptr;
    if (className == QLatin1String("kit::ImageButton"))
        return new ImageButtonAccessible(static_cast<ImageButton*>(object));
    if (className == QLatin1String("kit::Label"))
        return new ClickAreaAccessible(static_cast<Label*>(object));
    return nullptr;
}

} // namespace

void ImageButton::InstallAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(ImageButtonFactory);
    }
}

void ImageButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit clicked();
        return;
    default:
        Image::keyPressEvent(event);
    }
}

} // namespace kit
