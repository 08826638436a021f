// Word wrapping and font shrinking for the text slots: a text is laid out at the largest pixel
// size, from the style's size down to the minimum, at which every line and the whole block
// fit inside the slot, ink included. Nothing is ever clipped: a text that does not fit fails.
#pragma once

#include "layout.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

namespace langpack {

struct PlacedRun {
    QString text;
    bool bold = false;
    QPointF baselineStart; // where QPainter::drawText puts the run
};

struct FittedText {
    int px = 0;
    int lineCount = 0;
    QList<PlacedRun> runs;
};

// The one font family of the packs; "Arial" is Liberation Sans on Linux.
QFont packFont(int px, bool bold, bool underline = false);

// True when the font's family is Liberation Sans or Arial itself; names the family otherwise.
bool checkPackFont(QString& error);

// The first character of text that neither the regular nor the bold font can show, or 0.
char32_t unsupportedCharacter(const QString& text);

// Lays text out in rect at the largest size from maxPx (0: the style's size) down to minPx;
// false (with the reason) when it does not fit even at minPx.
bool fitText(const QString& text, const TextStyle& style, const QRect& rect, int minPx,
             FittedText& out, QString& why, int maxPx = 0);

} // namespace langpack
