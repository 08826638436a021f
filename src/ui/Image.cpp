/*
 * A picture widget that defers decoding: setArtwork and setPictureFile only record a path, and
 * loadArtwork decodes it the first time picture(), hasPicture() or a paint needs it.
 * setPictureFile first checks that the file can be read and takes its size from the header. Every
 * decoded or assigned picture goes through assignPicture to rebuildShown, which caches the pixmap
 * that is painted, keyed for transparency when asked. Each new picture bumps pictureChanges_. A
 * left press and release inside the widget emits clicked. ImageButton adds keyboard activation
 * and, together with Label, a screen-reader view.
 */
#include "ui/Image.h"

#include "ui/Panel.h"
#include "ui/PixelArt.h"

#include <QAccessibleWidget>
#include <QImageReader>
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
    return QPixmap::fromImage(picture_);
}

bool Image::hasPicture() const {
    loadArtwork();
    return !picture_.isNull();
}

void Image::setArtwork(const QString& path) {
    artwork_ = path;
    update();
}

bool Image::setPictureFile(const QString& path, const char* format) {
    QImageReader reader(path, format);
    // With a format named, only that format's reader is tried: Qt would otherwise load
    // every image format plugin to ask whether it reads this one.
    reader.setAutoDetectImageFormat(format == nullptr);
    // Only the header is read here. A false return leaves the current picture and any pending path
    // as they were.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return false;
    artwork_.clear();
    picture_ = QImage();
    shown_ = QPixmap();
    // The file waits in file_ until loadArtwork decodes it, but an autosized widget already takes
    // the size read from the header.
    file_ = path;
    // Decoding later with the format found now spares a second search for it.
    fileFormat_ = reader.format();
    ++pictureChanges_;
    if (autoSize_)
        resize(size);
    update();
    return true;
}

void Image::loadArtwork() const {
    // Loading is lazy but fills members, so the const getters reach them through this cast.
    // std::exchange empties the pending path before decoding, so a file is decoded only once, even
    // when decoding fails and leaves a null picture.
    auto* self = const_cast<Image*>(this);
    if (!artwork_.isEmpty()) {
        const QString path = std::exchange(self->artwork_, QString());
        ++self->pictureChanges_;
        self->assignPicture(path.endsWith(QLatin1String(".pixels")) ? LoadPixelArt(path)
                                                                    : QImage(path));
    } else if (!file_.isEmpty()) {
        QImageReader reader(std::exchange(self->file_, QString()), fileFormat_);
        reader.setAutoDetectImageFormat(false);
        self->assignPicture(reader.read());
    }
}

void Image::setPicture(const QPixmap& picture) {
    artwork_.clear();
    file_.clear();
    ++pictureChanges_;
    assignPicture(picture.toImage());
}

void Image::assignPicture(QImage picture) {
    picture_ = std::move(picture);
    if (autoSize_ && !picture_.isNull())
        resize(picture_.size());
    rebuildShown();
}

void Image::clearPicture() {
    artwork_.clear();
    file_.clear();
    picture_ = QImage();
    ++pictureChanges_;
    rebuildShown();
}

void Image::setTransparent(bool on) {
    transparent_ = on;
    // While a path waits to be decoded there is nothing to rebuild; assignPicture rebuilds with
    // the new flag once the picture loads.
    if (artwork_.isEmpty() && file_.isEmpty())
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
    // Keying runs only on a non-null picture, so Keyed always has a bottom-left pixel to read.
    shown_ = transparent_ && !picture_.isNull() ? QPixmap::fromImage(Keyed(picture_))
                                                : QPixmap::fromImage(picture_);
    update();
}

QImage Image::Keyed(const QImage& picture) {
    // Every pixel of the bottom-left pixel's colour becomes see-through.
    if (picture.format() == QImage::Format_Indexed8) {
        // A pack's pictures: key the colour table, and convert once.
        QList<QRgb> table = picture.colorTable();
        const int keyIndex = picture.pixelIndex(0, picture.height() - 1);
        // An index outside the colour table falls through to the general pass below.
        if (keyIndex < table.size()) {
            const QRgb key = table[keyIndex];
            // Every table entry of the key colour becomes 0 (fully transparent), not only the
            // entry at the key's own index.
            for (QRgb& entry : table)
                entry = entry == key ? 0 : entry;
            QImage keyed = picture;
            keyed.setColorTable(table);
            return keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    // One pass over a copy instead of a mask bitmap laid over a converted copy.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = line[x] == key ? 0 : qPremultiply(line[x]);
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

void Image::paintEvent(QPaintEvent*) {
    loadArtwork();
    if (shown_.isNull())
        return;
    QPainter painter(this);
    QRect target(QPoint(0, 0), shown_.size());
    // Proportional wins over stretch. A 100x50 picture in an 80x80 widget is drawn 80x40 when
    // proportional, 80x80 when only stretched, and 100x50 at the top left otherwise.
    if (stretch_ || proportional_) {
        QSize size = shown_.size();
        if (proportional_)
            size.scale(this->size(), Qt::KeepAspectRatio);
        else
            size = this->size();
        target = QRect(QPoint(0, 0), size);
    }
    // Smoothing is used only when the drawn size differs from the pixmap's, so a picture at its
    // natural size stays sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != shown_.size());
    painter.drawPixmap(target, shown_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    emit mousePressed(event);
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the armed left press and a left release inside the widget. Dragging out before
    // releasing emits mouseReleased but not clicked.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    emit mouseReleased(event);
    if (click)
        emit clicked();
}

void Image::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click disarms, so a double click emits clicked once, not twice.
    pressed_ = false;
    emit mousePressed(event);
}

void Image::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event);
}

void Image::changeEvent(QEvent* event) {
    // A disabled control lets the mouse through to whatever lies below it.
    if (event->type() == QEvent::EnabledChange) {
        // This also forgets a pending press, so re-enabling the widget never completes a click
        // begun before it was disabled.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        pressed_ = false;
    }
    QWidget::changeEvent(event);
}

ImageButton::ImageButton(QWidget* parent) : Image(parent) {
    setCursor(Qt::PointingHandCursor);
    // The button takes focus by Tab but not by a mouse click, so clicking it does not move focus
    // onto it.
    setFocusPolicy(Qt::TabFocus);
}

namespace {

// An image button as a screen reader sees it: a push button named by its picture's text.
class ImageButtonAccessible : public QAccessibleWidget {
public:
    explicit ImageButtonAccessible(ImageButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override {
        // A disabled widget offers no action, and doAction checks the enabled state again.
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

// Only the exact class names Qt passes are matched. Returning null leaves the object to other
// factories or to Qt's own interface.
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
    // The flag stops repeated calls from registering the factory more than once.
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
