// The artwork's pixel format: what is written is read back as it was, without a copy where
// possible; damaged files are refused; every picture the forms name is in the program.
#include "ui/PixelArt.h"

#include <QResource>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

namespace kit {
namespace {

// Each channel is derived from x and y, so neighbouring pixels differ. qRgba keeps only the low 8
// bits of each value. Alpha varies, so translucent pixels exercise premultiplication in the
// formats that keep alpha.
QImage Gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 13, (x + y) * 3, (x * 31 + y) % 256));
    return image;
}

// Each case pairs a given format with the format the file keeps. RGB888 is widened to RGB32, and
// straight ARGB32 is stored premultiplied.
TEST(PixelArt, ReadsBackWhatWasWritten) {
    struct Case {
        QImage::Format given;
        QImage::Format stored;
    };
    for (const Case& c : {Case{QImage::Format_RGB32, QImage::Format_RGB32},
                          Case{QImage::Format_RGB888, QImage::Format_RGB32},
                          Case{QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied},
                          Case{QImage::Format_ARGB32_Premultiplied,
                               QImage::Format_ARGB32_Premultiplied}}) {
        SCOPED_TRACE(int(c.given));
        const QImage image = Gradient(37, 5, c.given);
        const QByteArray file = EncodePixelArt(image);
        // The file is a 16-byte header followed by 4 bytes per pixel: 16 + 37 × 5 × 4 = 756 bytes.
        // A width of 37 makes the row 148 bytes, a multiple of 4, so no padding is expected.
        ASSERT_EQ(file.size(), 16 + 37 * 5 * 4);
        EXPECT_EQ(file.left(4), "QVPX");
        // Width and height are little-endian 32-bit words at offsets 4 and 8. The damaged-file
        // test shows that the word at offset 12 holds the format.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), 37u);
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 8), 5u);
        // Pixels are little-endian whatever the machine: blue first.
        const QRgb first = image.convertToFormat(c.stored).pixel(0, 0);
        // A QRgb value is 0xAARRGGBB. Stored little-endian, its first byte is blue.
        EXPECT_EQ(quint8(file[16]), qBlue(first));
        const QImage back = DecodePixelArt(file);
        EXPECT_EQ(back.format(), c.stored);
        EXPECT_EQ(back, image.convertToFormat(c.stored));
    }
    // A null image encodes to an empty byte array, not to a header with no pixels.
    EXPECT_TRUE(EncodePixelArt(QImage()).isEmpty());
}

// On a little-endian machine, the decoded image must point directly at the file's pixel bytes, 16
// bytes in.
TEST(PixelArt, SharesAlignedBytesAndCopiesUnalignedOnes) {
    const QByteArray file = EncodePixelArt(Gradient(9, 4, QImage::Format_RGB32));
    const QImage shared = DecodePixelArt(file);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        EXPECT_EQ(shared.constBits(), reinterpret_cast<const uchar*>(file.constData()) + 16);
    }

    // The same file one byte off a 4-byte boundary, as a stored resource may lie.
    QByteArray buffer(file.size() + 1, '\0');
    // The file is copied one byte past the start of a fresh allocation, and fromRawData wraps that
    // without copying. The pixel data therefore begins off a 4-byte boundary.
    std::memcpy(buffer.data() + 1, file.constData(), size_t(file.size()));
    const QByteArray offset = QByteArray::fromRawData(buffer.constData() + 1, file.size());
    const QImage copied = DecodePixelArt(offset);
    // The decoder must not point at the misaligned bytes. It copies them into 4-aligned memory
    // that holds the same pixels.
    EXPECT_NE(copied.constBits(), reinterpret_cast<const uchar*>(offset.constData()) + 16);
    EXPECT_EQ(reinterpret_cast<quintptr>(copied.constBits()) % 4, 0u);
    EXPECT_EQ(copied, shared);
}

// The only named QByteArray is destroyed at the end of the block, yet the image still compares
// equal afterwards. The image itself must therefore keep the shared pixels alive.
TEST(PixelArt, SharedBytesOutliveTheCallersCopy) {
    QImage image;
    {
        const QByteArray file = EncodePixelArt(Gradient(16, 16, QImage::Format_RGB32));
        image = DecodePixelArt(file);
    }
    EXPECT_EQ(image, Gradient(16, 16, QImage::Format_RGB32));
}

TEST(PixelArt, RefusesDamagedFiles) {
    const QByteArray good = EncodePixelArt(Gradient(4, 3, QImage::Format_RGB32));
    // Overwrites the little-endian word at byte index × 4: index 1 is the width, 2 the height, 3
    // the format.
    auto withWord = [&](int index, quint32 value) {
        QByteArray file = good;
        qToLittleEndian<quint32>(value, file.data() + 4 * index);
        return file;
    };
    struct Case {
        const char* what;
        QByteArray file;
    };
    // "width for a larger file" declares 5 × 3 pixels, which needs 16 + 5 × 3 × 4 = 76 bytes, but
    // the file holds only 64.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header cut short", good.left(15)},
        {"no pixels", good.left(16)},
        {"last byte missing", good.chopped(1)},
        {"a byte too many", good + 'x'},
        {"other magic", QByteArray("QVPY") + good.mid(4)},
        {"zero width", withWord(1, 0)},
        {"zero height", withWord(2, 0)},
        {"width for a larger file", withWord(1, 5)},
        {"width beyond the limit", withWord(1, 16385)},
        {"height beyond the limit", withWord(2, 0x40000001)},
        {"unpremultiplied format", withWord(3, QImage::Format_ARGB32)},
        {"indexed format", withWord(3, QImage::Format_Indexed8)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(DecodePixelArt(c.file).isNull()) << c.what;
    // The undamaged file decodes, so each refusal above comes from its one change alone.
    EXPECT_FALSE(DecodePixelArt(good).isNull());
}

TEST(PixelArt, EveryPictureOfTheFormsIsInTheProgram) {
    struct Art {
        const char* name;
        int width;
        int height;
        bool stored; // the first page's artwork is stored as it is, not compressed
    };
    const Art artwork[] = {
        {"install_bg", 720, 480, true},      {"install_step1", 520, 200, true},
        {"install_step2", 520, 200, false},  {"install_step3", 520, 200, false},
        {"internet_bg", 720, 480, false},    {"status_bg", 720, 480, false},
        {"status_diagram", 390, 135, false}, {"error_mark", 24, 24, false},
        {"input_err_mark", 12, 12, false},   {"dialog_frame", 498, 196, false},
        {"dialog_caption", 498, 23, false},  {"dialog_close", 18, 17, false},
    };
    // Every picture is loaded from its ":/artwork/<name>.pixels" resource and must have the size
    // the forms expect.
    for (const Art& a : artwork) {
        const QString path = QStringLiteral(":/artwork/%1.pixels").arg(QLatin1String(a.name));
        SCOPED_TRACE(a.name);
        const QImage image = LoadPixelArt(path);
        EXPECT_EQ(image.size(), QSize(a.width, a.height));
        const QResource resource(path);
        // The no-copy check applies only on little-endian machines and only to artwork stored
        // uncompressed, because either condition alone forces the decoder to make its own bytes.
        if (a.stored && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
            // Shown straight from the program's own bytes, or copied when misaligned.
            const auto* stored = resource.data() + 16;
            // Either the image points straight into the resource data, or that data lies off a
            // 4-byte boundary, in which case a copy is allowed.
            EXPECT_TRUE(image.constBits() == stored ||
                        reinterpret_cast<quintptr>(stored) % 4 != 0);
        }
    }
    // A missing resource loads as a null image instead of failing loudly.
    EXPECT_TRUE(LoadPixelArt(QStringLiteral(":/artwork/none.pixels")).isNull());
}

} // namespace
} // namespace kit
