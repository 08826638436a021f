// Builds the files of one language pack: png/<NAME>.png, text/<NAME>.txt and Res<XX>.qrc,
// which rcc turns into the binary resource file Res<XX>.rcc.
#pragma once

#include <QString>
#include <QStringList>

namespace langpack {

struct PackRequest {
    QString lang; // EN, FR, GE, IT or SP
    QString layoutPath;
    QString textsPath;
    QString outDir;
    QStringList omit; // base names (or full names) to leave out of the pack
};

// Notes name the pictures whose text had to be set smaller than its style's size.
bool buildPack(const PackRequest& request, QString& error, QStringList& notes);

// Renders an SVG file to a picture of exactly the given size: pixel art when the output's
// name ends in ".pixels", else a PNG.
bool renderSvg(const QString& svgPath, int width, int height, const QString& outPath,
               QString& error);

} // namespace langpack
