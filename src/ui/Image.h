// Image control: shows a picture, optionally keyed transparent by its bottom-left pixel,
// sized to the picture or stretched. Reports clicks and mouse movement.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace kit {

class Image : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap picture READ picture WRITE setPicture)
    Q_PROPERTY(QString artwork READ artwork WRITE setArtwork)
    Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)
    Q_PROPERTY(bool proportional READ proportional WRITE setProportional)

public:
    explicit Image(QWidget* parent = nullptr);

    QPixmap picture() const;
    // Replaces the picture; an image that sizes to its picture takes the picture's size.
    void setPicture(const QPixmap& picture);
    // Empties the picture (the control keeps its size).
    void clearPicture();
    bool hasPicture() const;

    // A picture of the program's own artwork, by resource path (pixel art when the name
    // ends in ".pixels", else any image format). It is loaded when the control is first
    // painted (or its picture is asked for), so pages that are never seen cost nothing.
    QString artwork() const { return artwork_; }
    void setArtwork(const QString& path);

    // Replaces the picture with the one in a file or resource, which is decoded when the
    // control is first painted or its picture is asked for; only its header is read now (an
    // image that sizes to its picture takes that size at once). False, with the picture
    // unchanged, when the file is missing or holds no readable picture. Naming the format
    // (e.g. "png") spares trying every image format plugin on a name without a suffix.
    bool setPictureFile(const QString& path, const char* format = nullptr);

    bool transparent() const { return transparent_; }
    void setTransparent(bool on);
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);
    bool proportional() const { return proportional_; }
    void setProportional(bool on);

    // Times the picture was replaced or emptied; lets callers see that a reload happened.
    int pictureChanges() const { return pictureChanges_; }

signals:
    void clicked();
    void mouseMoved(QMouseEvent* event);
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The second press of a double click: a press for dragging, but its release is no
    // second click (a double click on Next must not skip a step).
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildShown();
    void loadArtwork() const;
    void assignPicture(QImage picture);
    // The picture with its key colour see-through, premultiplied for drawing.
    static QImage Keyed(const QImage& picture);

    QString artwork_; // not yet decoded while non-empty
    QString file_;    // the same for a picture file (already counted as a change)
    QByteArray fileFormat_; // the picture file's format, as its header showed it
    QImage picture_; // as decoded (a pack's pictures keep their colour table)
    QPixmap shown_;  // what is drawn: the picture, with the transparent colour masked out
    bool transparent_ = false;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool proportional_ = false;
    bool pressed_ = false;
    int pictureChanges_ = 0;
};

// Image button: an image with the hand cursor that can also be pressed from the keyboard.
class ImageButton : public Image {
    Q_OBJECT

public:
    explicit ImageButton(QWidget* parent = nullptr);

    // Makes image buttons known to screen readers as push buttons that can be pressed, and
    // click areas (kit::Label) as links that can be pressed.
    static void InstallAccessibility();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kit
