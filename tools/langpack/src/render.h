// Draws one picture of a language pack: its face (button, step list) and its texts.
#pragma once

#include "layout.h"

#include <QImage>
#include <QList>
#include <QStringList>

namespace langpack {

struct RenderedPicture {
    QImage image;  // RGB32, the picture's size
    QList<int> px; // the font size each slot's text got
};

// Fails (with the reason) when a text does not fit its slot, or when the drawing would
// disturb what the program relies on: the bottom-left pixel (the transparent colour), the
// areas kept clear for controls, and, for text-only pictures, everything outside the slots.
bool renderPicture(const Layout& layout, const Picture& picture, const QStringList& texts,
                   int minPx, RenderedPicture& out, QString& why);

// The same picture with as few colours as PNG allows without changing a pixel: an 8-bit
// palette when it has at most 256 colours, the image itself otherwise.
QImage compactForPng(const QImage& image);

bool writePng(const QImage& image, const QString& path, QString& error);

} // namespace langpack
