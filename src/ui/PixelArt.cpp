/*
 * Encodes images into the pixel-art file format and decodes them back, checking every header field
 * before trusting the byte count. When the machine is little-endian and the rows are 4-byte
 * aligned, decoding wraps the file's own bytes in a read-only QImage and keeps a heap copy of the
 * QByteArray alive until the image releases it. Otherwise it copies and byte-swaps each row into a
 * new image. LoadPixelArt passes a resource's uncompressed bytes through the same checks.
 */
#include "ui/PixelArt.h"

#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <cstring>

namespace kit {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'X'};
constexpr qsizetype kHeaderSize = 16;
// Largest accepted width or height; at this bound width * height * 4 stays small enough to hold,
// e.g. 16384 * 16384 * 4 = 1 GiB.
constexpr quint32 kMaxSide = 16384;

quint32 HeaderWord(const char* header, int index) {
    return qFromLittleEndian<quint32>(header + 4 * index);
}

// Keeps the file's bytes alive for as long as an image shows them.
void ReleaseFile(void* file) {
    delete static_cast<QByteArray*>(file);
}

} // namespace

QByteArray EncodePixelArt(const QImage& image) {
    if (image.isNull())
        return {};
    // Converting to one of these two formats makes every pixel one 32-bit QRgb and stores only a
    // format the decoder accepts.
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage pixels = image.convertToFormat(format);
    const auto width = static_cast<quint32>(pixels.width());
    const auto height = static_cast<quint32>(pixels.height());
    // Example: a 3x2 image gives 16 + 3 * 2 * 4 = 40 bytes.
    QByteArray file(kHeaderSize + qsizetype(width) * height * 4, Qt::Uninitialized);
    char* out = file.data();
    std::memcpy(out, kMagic, sizeof kMagic);
    qToLittleEndian<quint32>(width, out + 4);
    qToLittleEndian<quint32>(height, out + 8);
    qToLittleEndian<quint32>(static_cast<quint32>(format), out + 12);
    out += kHeaderSize;
    for (quint32 y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(int(y)));
        qToLittleEndian<quint32>(line, width, out);
        out += qsizetype(width) * 4;
    }
    return file;
}

QImage DecodePixelArt(const QByteArray& file) {
    if (file.size() < kHeaderSize || std::memcmp(file.constData(), kMagic, sizeof kMagic) != 0)
        return {};
    const char* header = file.constData();
    const quint32 width = HeaderWord(header, 1);
    const quint32 height = HeaderWord(header, 2);
    const quint32 format = HeaderWord(header, 3);
    // The exact size check rejects truncated files and files with trailing bytes alike.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        file.size() != kHeaderSize + qsizetype(width) * height * 4)
        return {};
    const auto* pixels = reinterpret_cast<const uchar*>(file.constData() + kHeaderSize);
    const auto bytesPerLine = qsizetype(width) * 4;
    // Rows must start on a 4-byte boundary; a stored resource's bytes need not.
    const bool aligned = reinterpret_cast<quintptr>(pixels) % alignof(quint32) == 0;
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && aligned) {
        // A read-only image over the file's own bytes: drawing it copies nothing.
        return QImage(pixels, int(width), int(height), bytesPerLine,
                      static_cast<QImage::Format>(format), ReleaseFile, new QByteArray(file));
    }
    QImage image(int(width), int(height), static_cast<QImage::Format>(format));
    if (image.isNull())
        return {};
    for (quint32 y = 0; y < height; ++y)
        qFromLittleEndian<quint32>(pixels + y * bytesPerLine, width, image.scanLine(int(y)));
    return image;
}

QImage LoadPixelArt(const QString& resourcePath) {
    const QResource resource(resourcePath);
    if (!resource.isValid())
        return {};
    return DecodePixelArt(resource.uncompressedData());
}

} // namespace kit
