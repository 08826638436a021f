/*
 * Draws each picture of a layout and checks the result. renderPicture fits every slot's text
 * through fitText in two passes. It then paints the background, the decoration its PictureStyle
 * selects and the placed text runs. It rejects the image if the bottom-left pixel is not the
 * background, if anything lies in a keepClear area, or, for plain pictures, if ink falls outside
 * the slots. writePng stores images through compactForPng, which turns opaque pictures of at most
 * 256 colours into indexed images.
 */
#include "render.h"

#include "textfit.h"

#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <optional>

namespace langpack {

namespace {

// The outline is inset by half the pen width so the whole stroke stays on the image. For a 100 by
// 30 hover button the pen is 2 and the outline is (1, 1, 98, 28). The gloss fills the upper half
// inside the outline.
void drawButton(QPainter& p, const Layout& l, QSize size, bool over) {
    const qreal w = size.width();
    const qreal h = size.height();
    QLinearGradient face(0, 0, 0, h);
    face.setColorAt(0, l.color(over ? "overTop" : "brandLight"));
    face.setColorAt(1, l.color(over ? "overBottom" : "brand"));
    const qreal pen = over ? 2 : 1;
    const QRectF r(pen / 2, pen / 2, w - pen, h - pen);
    p.setPen(QPen(l.color(over ? "accent" : "brandDark"), pen));
    p.setBrush(face);
    p.drawRoundedRect(r, 5, 5);
    // A soft gloss on the upper half.
    QColor gloss = l.color("white");
    gloss.setAlpha(over ? 60 : 40);
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawRoundedRect(QRectF(pen + 1, pen + 1, w - 2 * pen - 2, h / 2 - pen - 1), 3, 3);
}

void drawBigButton(QPainter& p, const Layout& l, QSize size, bool over) {
    const qreal w = size.width();
    const qreal h = size.height();
    // The face leaves room for the shadow drawn 3 px right and 4 px down. On a 200 by 80 picture
    // the face spans x 2 to 195 and y 2 to 74, and the shadow spans x 5 to 198 and y 6 to 78, so
    // both stop 2 px short of the edges.
    const QRectF face(2, 2, w - 7, h - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(l.color("shadow"));
    p.drawRoundedRect(face.translated(3, 4), 12, 12);
    QLinearGradient g(0, face.top(), 0, face.bottom());
    g.setColorAt(0, l.color(over ? "overTop" : "brandLight"));
    g.setColorAt(1, l.color(over ? "overBottom" : "brand"));
    p.setBrush(g);
    p.setPen(QPen(l.color(over ? "accent" : "brandDark"), over ? 2.5 : 1));
    p.drawRoundedRect(face, 12, 12);
    QColor gloss = l.color("white");
    gloss.setAlpha(over ? 60 : 40);
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawRoundedRect(
        QRectF(face.left() + 4, face.top() + 3, face.width() - 8, face.height() / 2 - 3), 9, 9);
}

// Numbered markers left of each stage, joined by a thin line; the current stage sits on a
// light band with a filled marker.
void drawStepList(QPainter& p, const Layout& l, const Picture& pic) {
    const qreal radius = 9;
    QList<QPointF> centres;
    for (const TextSlot& s : pic.textSlots) {
        // Each marker centre sits 14 px left of its slot and halfway down it. A slot starting at x
        // 40 puts its circle between x 17 and 35.
        centres.append(QPointF(s.rect.left() - 14, s.rect.top() + s.rect.height() / 2.0));
    }
    // pic.current is 1-based, and readPicture has checked that it lies within the slots.
    const TextSlot& cur = pic.textSlots[pic.current - 1];
    p.setPen(Qt::NoPen);
    p.setBrush(l.color("currentBand"));
    p.drawRoundedRect(QRectF(2, cur.rect.top() - 1, pic.size.width() - 4, cur.rect.height() + 2), 4,
                      4);
    p.setPen(QPen(l.color("muted"), 1));
    for (qsizetype i = 0; i + 1 < centres.size(); ++i) {
        // Each connector runs from just below one marker's circle to just above the next, leaving
        // a 1 px gap at each end.
        p.drawLine(centres[i] + QPointF(0, radius + 1), centres[i + 1] - QPointF(0, radius + 1));
    }
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const bool current = i + 1 == pic.current;
        const QRectF circle(centres[i].x() - radius, centres[i].y() - radius, 2 * radius,
                            2 * radius);
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(l.color("brand"));
            p.drawEllipse(circle);
        } else {
            p.setPen(QPen(l.color("muted"), 1.2));
            p.setBrush(l.color("white"));
            p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
        }
        p.setFont(packFont(12, true));
        p.setPen(current ? l.color("white") : l.color("muted"));
        p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
    }
}

// Compares only the red, green and blue bytes, so alpha differences are ignored.
bool sameColour(QRgb a, const QColor& b) {
    return (a & 0xFFFFFF) == (b.rgb() & 0xFFFFFF);
}

// The first pixel of area that is not the background, or a null point.
std::optional<QPoint> firstForeign(const QImage& img, const QRect& area, const QColor& bg,
                                   const QList<QRect>& except = {}) {
    // Scans row by row, left to right, so the reported point is the topmost, then leftmost,
    // offending pixel.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint pt(x, y);
            if (sameColour(img.pixel(pt), bg)) {
                continue;
            }
            if (std::none_of(except.begin(), except.end(),
                             [&](const QRect& r) { return r.contains(pt); })) {
                return pt;
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool renderPicture(const Layout& layout, const Picture& picture, const QStringList& texts,
                   int minPx, RenderedPicture& out, QString& why) {
    if (texts.size() != picture.textSlots.size()) {
        why =
            QStringLiteral("%1 texts for %2 slots").arg(texts.size()).arg(picture.textSlots.size());
        return false;
    }
    // Slots of one text style share one size, the smallest that any of them needs, so that a
    // column of captions or a row of buttons does not mix sizes.
    QList<FittedText> fitted(texts.size());
    QHash<QString, int> stylePx;
    // Pass 0 records in stylePx the smallest size each style needed; pass 1 refits every slot
    // capped at that size. For example, two caption slots fitting at 14 and 12 px give caption 12,
    // and pass 1 sets both at no more than 12.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const TextSlot& slot = picture.textSlots[i];
            const int maxPx = pass == 0 ? 0 : stylePx.value(slot.styleName);
            if (!fitText(texts[i], slot.style, slot.rect, minPx, fitted[i], why, maxPx)) {
                why = QStringLiteral("slot %1: text %2").arg(i + 1).arg(why);
                return false;
            }
            const int px = fitted[i].px;
            // The default px lets the first slot of a style start the minimum at its own size.
            stylePx[slot.styleName] = std::min(stylePx.value(slot.styleName, px), px);
        }
    }

    // RGB32 has no alpha, so the background fill covers every pixel and the checks below can
    // compare against it.
    QImage img(picture.size, QImage::Format_RGB32);
    img.fill(picture.background);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        switch (picture.style) {
        case PictureStyle::Plain:
            break;
        case PictureStyle::Button:
        case PictureStyle::ButtonOver:
            drawButton(p, layout, picture.size, picture.style == PictureStyle::ButtonOver);
            break;
        case PictureStyle::BigButton:
        case PictureStyle::BigButtonOver:
            drawBigButton(p, layout, picture.size, picture.style == PictureStyle::BigButtonOver);
            break;
        case PictureStyle::StepList:
            drawStepList(p, layout, picture);
            break;
        }
        // Text is drawn after the decoration so that it lies on top.
        for (qsizetype i = 0; i < fitted.size(); ++i) {
            const TextSlot& slot = picture.textSlots[i];
            p.setPen(slot.style.color);
            for (const PlacedRun& run : fitted[i].runs) {
                p.setFont(packFont(fitted[i].px, run.bold, slot.style.underline));
                p.drawText(run.baselineStart, run.text);
            }
        }
    }

    // Slot rectangles avoid this pixel, but decoration and antialiased text can still touch it, so
    // the finished image is checked.
    const QPoint bottomLeft(0, img.height() - 1);
    if (!sameColour(img.pixel(bottomLeft), picture.background)) {
        why = "the bottom-left pixel is not the background colour";
        return false;
    }
    for (const QRect& k : picture.keepClear) {
        if (const auto pt = firstForeign(img, k, picture.background)) {
            why = QStringLiteral("drawing at %1,%2 inside a keepClear area")
                      .arg(pt->x())
                      .arg(pt->y());
            return false;
        }
    }
    // Only plain pictures get this test, since the other styles draw decoration outside the slots.
    if (picture.style == PictureStyle::Plain) {
        QList<QRect> slotRects;
        for (const TextSlot& s : picture.textSlots) {
            slotRects.append(s.rect);
        }
        if (const auto pt = firstForeign(img, img.rect(), picture.background, slotRects)) {
            why =
                QStringLiteral("text ink at %1,%2 lies outside its slot").arg(pt->x()).arg(pt->y());
            return false;
        }
    }
    out.image = img;
    out.px.clear();
    for (const FittedText& f : fitted) {
        out.px.append(f.px);
    }
    return true;
}

// Images with an alpha channel are returned unchanged. For the others, the RGB32 copy is returned
// as soon as a 257th distinct colour turns up. An image of 5 colours gets a 5-entry palette sorted
// by value.
QImage compactForPng(const QImage& image) {
    if (image.hasAlphaChannel()) {
        return image;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            colours.insert(line[x]);
            if (colours.size() > 256) {
                return rgb;
            }
        }
    }
    QList<QRgb> table(colours.begin(), colours.end());
    std::sort(table.begin(), table.end());
    QImage indexed =
        rgb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    // Every colour is in the table, so the conversion must be exact; keep the original if not.
    return indexed.convertToFormat(QImage::Format_RGB32) == rgb ? indexed : rgb;
}

bool writePng(const QImage& image, const QString& path, QString& error) {
    QImageWriter writer(path, "png");
    writer.setQuality(0); // smallest file
    if (!writer.write(compactForPng(image))) {
        error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

} // namespace langpack
