/*
 * Turns a layout file and a texts file into one language pack on disk, and separately renders
 * single SVG files. buildPack checks the language and the font, then loads and cross-checks the
 * layout and texts. It renders every picture in layout order and writes each picture's PNG plus
 * its texts joined by newlines. It writes a qrc listing those files only after all pictures
 * succeeded. It stops at the first error, so files already written before it stay in place.
 */
#include "pack.h"

#include "layout.h"
#include "render.h"
#include "textfit.h"
#include "texts.h"
#include "ui/PixelArt.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

namespace langpack {

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write leaves
// any earlier file in place.
bool writeFile(const QString& path, const QByteArray& data, QString& error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// For the name HelpFR, the qrc maps /res/HelpFR to png/HelpFR.png and /text/HelpFR to
// text/HelpFR.txt. Names are written as Latin-1 without escaping.
QByteArray qrcText(const QStringList& names) {
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/res\">\n";
    for (const QString& n : names) {
        qrc += "  <file alias=\"" + n.toLatin1() + "\">png/" + n.toLatin1() + ".png</file>\n";
    }
    qrc += "</qresource>\n<qresource prefix=\"/text\">\n";
    for (const QString& n : names) {
        qrc += "  <file alias=\"" + n.toLatin1() + "\">text/" + n.toLatin1() + ".txt</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    return qrc;
}

// --omit takes a base name or the full name with the language's suffix.
bool resolveOmit(const Layout& layout, const PackRequest& r, QStringList& baseNames,
                 QString& error) {
    // With lang FR, --omit StartFR becomes Start when no picture is called StartFR, while an exact
    // base name is kept as given.
    for (const QString& o : r.omit) {
        QString base = o;
        if (layout.find(base) == nullptr && base.endsWith(r.lang)) {
            base.chop(r.lang.size());
        }
        if (layout.find(base) == nullptr) {
            error = QStringLiteral("%1: --omit %2: no such picture").arg(r.lang, o);
            return false;
        }
        baseNames.append(base);
    }
    return true;
}

} // namespace

bool buildPack(const PackRequest& r, QString& error, QStringList& notes) {
    if (!languageCodes().contains(r.lang)) {
        error = QStringLiteral("unknown language %1 (one of %2)")
                    .arg(r.lang, languageCodes().join(' '));
        return false;
    }
    if (!checkPackFont(error)) {
        return false;
    }
    Layout layout;
    Texts texts;
    if (!loadLayout(r.layoutPath, layout, error) || !loadTexts(r.textsPath, texts, error) ||
        !checkTexts(layout, texts, r.lang, error)) {
        return false;
    }
    QStringList omitted;
    if (!resolveOmit(layout, r, omitted, error)) {
        return false;
    }
    const QDir out(r.outDir);
    if (!out.mkpath("png") || !out.mkpath("text")) {
        error = QStringLiteral("cannot create %1").arg(r.outDir);
        return false;
    }
    QStringList names;
    // Omitted pictures are still rendered and checked, so they can fail the build and add notes;
    // only their files and qrc entries are left out.
    for (const Picture& p : layout.pictures) {
        const QStringList& list = texts.value(p.name);
        RenderedPicture rendered;
        QString why;
        if (!renderPicture(layout, p, list, layout.minPx, rendered, why)) {
            error = QStringLiteral("%1: %2: %3").arg(r.lang, p.name, why);
            return false;
        }
        for (qsizetype i = 0; i < rendered.px.size(); ++i) {
            // rendered.px holds one size per slot in the same order as textSlots, so the same
            // index addresses both.
            if (rendered.px[i] < p.textSlots[i].style.px) {
                notes.append(QStringLiteral("%1: %2: slot %3 set at %4 px instead of %5 px")
                                 .arg(r.lang, p.name)
                                 .arg(i + 1)
                                 .arg(rendered.px[i])
                                 .arg(p.textSlots[i].style.px));
            }
        }
        if (omitted.contains(p.name)) {
            continue;
        }
        // Output files carry the language as a suffix: picture Start in FR becomes StartFR.
        const QString name = p.name + r.lang;
        if (!writePng(rendered.image, out.filePath("png/" + name + ".png"), error) ||
            !writeFile(out.filePath("text/" + name + ".txt"), list.join('\n').toUtf8(), error)) {
            return false;
        }
        names.append(name);
    }
    return writeFile(out.filePath("Res" + r.lang + ".qrc"), qrcText(names), error);
}

bool renderSvg(const QString& svgPath, int width, int height, const QString& outPath,
               QString& error) {
    if (width <= 0 || height <= 0) {
        error = QStringLiteral("%1: the size must be positive").arg(svgPath);
        return false;
    }
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        error = QStringLiteral("%1: not a valid SVG file").arg(svgPath);
        return false;
    }
    // Drawn on a transparent premultiplied canvas, then converted to non-premultiplied ARGB32
    // before the alpha scan and the write.
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, width, height));
    }
    // Artwork that covers every pixel needs no alpha channel, which keeps the file small.
    QImage result = img.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < result.height() && opaque; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(result.constScanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
        }
    }
    if (opaque) {
        result = result.convertToFormat(QImage::Format_RGB32);
    }
    const QFileInfo info(outPath);
    // The output's folder is created first, so a path into a new directory works.
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("cannot create %1").arg(info.absolutePath());
        return false;
    }
    if (outPath.endsWith(QLatin1String(".pixels"))) {
        return writeFile(outPath, kit::EncodePixelArt(result), error);
    }
    return writePng(result, outPath, error);
}

} // namespace langpack
