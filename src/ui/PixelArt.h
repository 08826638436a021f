// Pixel art: the program's own artwork stored as plain pixels, so that showing a picture
// costs no decoding (a PNG of the whole window took longer to decode than the rest of the
// start-up). The compiled-in resources compress it with zstd, which keeps it small and
// unpacks many times faster than PNG.
//
// A file is a 16-byte header, "QVPX" then width, height and the QImage format as 32-bit
// little-endian numbers, followed by the rows top to bottom, each pixel a 32-bit
// little-endian 0xAARRGGBB value (RGB32 or premultiplied ARGB32).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kit {

// The file for an image: RGB32 when it has no alpha channel, else premultiplied ARGB32.
QByteArray EncodePixelArt(const QImage& image);

// The image a file holds, sharing the file's bytes instead of copying them (on
// little-endian machines); a null image when the bytes are not one whole, well-formed file.
QImage DecodePixelArt(const QByteArray& file);

// The image in a resource (unpacked when the resource is compressed); a null image when
// the resource is missing or not a well-formed file.
QImage LoadPixelArt(const QString& resourcePath);

} // namespace kit
