/*
 * Tests the whole pack build from end to end. PackDir writes the fixture layout and a set of
 * French texts into a temporary directory, and request() points the output into its "out"
 * subdirectory. The tests check the files buildPack writes, the names that --omit leaves out, and
 * errors for an unknown omit or language. The Cli cases run the command-line program as a separate
 * process and check its exit code and messages. The Svg tests cover renderSvg, which writes either
 * a PNG or, for a ".pixels" name, pixel art.
 */
#include "fixture.h"
#include "pack.h"
#include "ui/PixelArt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace langpack {
namespace {

using test::fixtureLayoutJson;
using test::toBytes;

// ASSERT_TRUE returns only from this helper, so a file that cannot be opened stops the write but
// not the calling test.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An unreadable file gives empty bytes, so the comparisons that follow fail instead of crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The TXT text contains a no-break space before the colon and accented letters; these must pass
// the font check and come back unchanged in the text file.
const QByteArray goodTexts = R"({
  "TXT": "Saisissez le mot de passe\u00a0: é, ü, ñ.",
  "BTN": "Suivant",
  "BTNOVER": "Suivant",
  "LIST": ["Un", "Deux", "Trois"]
})";

class PackDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeFile(path("layout.json"), toBytes(fixtureLayoutJson()));
        writeFile(path("FR.json"), goodTexts);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    PackRequest request() const {
        return {"FR", path("layout.json"), path("FR.json"), path("out"), {}};
    }
    QTemporaryDir dir;
};

TEST_F(PackDir, WritesPicturesTextsAndTheResourceList) {
    QString error;
    QStringList notes;
    ASSERT_TRUE(buildPack(request(), error, notes)) << error.toStdString();
    // Good texts produce no notes.
    EXPECT_TRUE(notes.isEmpty());
    const QImage png(path("out/png/BTNFR.png"));
    // The button picture keeps the 70x26 size it gets from its template.
    EXPECT_EQ(png.size(), QSize(70, 26));
    EXPECT_EQ(QString::fromUtf8(readFile(path("out/text/TXTFR.txt"))),
              QString::fromUtf8("Saisissez le mot de passe\u00a0: é, ü, ñ."));
    // A picture with several slots is written as one text per line, with no newline after the
    // last.
    EXPECT_EQ(readFile(path("out/text/LISTFR.txt")), "Un\nDeux\nTrois");
    const QByteArray qrc = readFile(path("out/ResFR.qrc"));
    // Each alias is the picture name followed by the language, and it appears once with a png/
    // path and once with a text/ path.
    for (const char* name : {"BTNFR", "BTNOVERFR", "LISTFR", "TXTFR"}) {
        const QByteArray n(name);
        EXPECT_TRUE(qrc.contains("<file alias=\"" + n + "\">png/" + n + ".png</file>")) << name;
        EXPECT_TRUE(qrc.contains("<file alias=\"" + n + "\">text/" + n + ".txt</file>")) << name;
    }
    EXPECT_TRUE(qrc.contains("<qresource prefix=\"/res\">"));
    EXPECT_TRUE(qrc.contains("<qresource prefix=\"/text\">"));
}

TEST_F(PackDir, OmitLeavesPicturesOutByBaseOrFullName) {
    PackRequest r = request();
    // Omit accepts the base name, as with BTNOVER, or the full name with the language suffix, as
    // with LISTFR.
    r.omit = {"BTNOVER", "LISTFR"};
    QString error;
    QStringList notes;
    ASSERT_TRUE(buildPack(r, error, notes)) << error.toStdString();
    const QByteArray qrc = readFile(path("out/ResFR.qrc"));
    EXPECT_FALSE(qrc.contains("BTNOVERFR"));
    EXPECT_FALSE(qrc.contains("LISTFR"));
    EXPECT_TRUE(qrc.contains("\"BTNFR\""));
    // An omitted picture is not drawn at all, not merely left out of the list.
    EXPECT_FALSE(QFile::exists(path("out/png/LISTFR.png")));
}

TEST_F(PackDir, RefusesUnknownOmitAndUnknownLanguage) {
    PackRequest r = request();
    // BTNNEXT is not a picture of the fixture, so the build is refused and the message names the
    // language.
    r.omit = {"BTNNEXT"};
    QString error;
    QStringList notes;
    EXPECT_FALSE(buildPack(r, error, notes));
    EXPECT_EQ(error, "FR: --omit BTNNEXT: no such picture");
    r = request();
    // DE is not one of the language codes.
    r.lang = "DE";
    EXPECT_FALSE(buildPack(r, error, notes));
    EXPECT_TRUE(error.startsWith("unknown language DE")) << error.toStdString();
}

struct CliCase {
    const char* name;
    QByteArray texts;
    int exitCode;
    const char* stderrPart;
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class Cli : public PackDir, public ::testing::WithParamInterface<CliCase> {};

// Replaces FR.json with the case's texts before the program runs.
TEST_P(Cli, ExitCodeAndMessage) {
    writeFile(path("FR.json"), GetParam().texts);
    QProcess p;
    p.start(QUVO_LANGPACK_EXE, {"--lang", "FR", "--layout", path("layout.json"), "--texts",
                                path("FR.json"), "--out", path("out")});
    // Waits up to 60 seconds for the program to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), GetParam().exitCode);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(GetParam().stderrPart)) << err.toStdString();
    // The resource list exists exactly when the run succeeded, so a failing run writes no
    // ResFR.qrc.
    EXPECT_EQ(QFile::exists(path("out/ResFR.qrc")), GetParam().exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cli,
    ::testing::Values(
        CliCase{"good", goodTexts, 0, ""},
        CliCase{"missingText", R"({"TXT": "a", "BTN": "b", "LIST": ["1", "2", "3"]})", 1,
                "quvo-langpack: FR: BTNOVER: no text"},
        CliCase{"textTooLong",
                R"({"TXT": "a", "BTN": "Weiterleitung", "BTNOVER": "b", "LIST": ["1", "2", "3"]})",
                1, "quvo-langpack: FR: BTN: slot 1: text does not fit"},
        CliCase{"slotCount", R"({"TXT": "a", "BTN": "b", "BTNOVER": "b", "LIST": ["1", "2"]})", 1,
                "quvo-langpack: FR: LIST: 2 texts for 3 slots"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliUsage, MissingArgumentsGiveExitCodeTwo) {
    QProcess p;
    p.start(QUVO_LANGPACK_EXE, {"--lang", "FR"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // Usage errors exit with 2, whereas problems with the pack exit with 1.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("usage:"));
}

TEST(Svg, RendersToExactlyTheAskedSize) {
    QTemporaryDir dir;
    QString error;
    const QString out = dir.filePath("a/mark.png");
    ASSERT_TRUE(renderSvg(QUVO_FIXTURES "/mark.svg", 48, 30, out, error)) << error.toStdString();
    const QImage img(out);
    EXPECT_EQ(img.size(), QSize(48, 30));
    // The drawing leaves its corners transparent, so the PNG keeps an alpha channel and pixel (0,
    // 0) has alpha 0.
    EXPECT_TRUE(img.hasAlphaChannel()); // the circle leaves the corners clear
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    // The mask drops the alpha byte, so only the RGB value is compared.
    EXPECT_EQ(QColor(img.pixel(10, 15)).rgb() & 0xFFFFFF, 0xC0392Bu);
}

TEST(Svg, OpaqueDrawingsLoseTheAlphaChannel) {
    QTemporaryDir dir;
    writeFile(dir.filePath("bg.svg"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
              R"(<rect width="10" height="10" fill="#CCDFE9"/></svg>)");
    QString error;
    ASSERT_TRUE(renderSvg(dir.filePath("bg.svg"), 720, 480, dir.filePath("bg.png"), error));
    const QImage img(dir.filePath("bg.png"));
    EXPECT_EQ(img.size(), QSize(720, 480));
    // A fully opaque drawing is saved without an alpha channel.
    EXPECT_FALSE(img.hasAlphaChannel());
    EXPECT_EQ(QColor(img.pixel(719, 479)), QColor("#CCDFE9"));
}

TEST(Svg, RendersToThePixelArtWhenTheNameSaysSo) {
    QTemporaryDir dir;
    QString error;
    const QString out = dir.filePath("mark.pixels");
    // The ".pixels" name selects the pixel-art encoding. Drawing the same SVG to a PNG gives the
    // reference the decoded image must equal once both are premultiplied ARGB.
    ASSERT_TRUE(renderSvg(QUVO_FIXTURES "/mark.svg", 48, 30, out, error)) << error.toStdString();
    const QString png = dir.filePath("mark.png");
    ASSERT_TRUE(renderSvg(QUVO_FIXTURES "/mark.svg", 48, 30, png, error)) << error.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage img = kit::DecodePixelArt(file.readAll());
    // The same drawing as the PNG, with its see-through corners.
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(img, QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(Svg, RefusesBrokenFilesAndSizes) {
    QTemporaryDir dir;
    writeFile(dir.filePath("bad.svg"), "<svg");
    QString error;
    EXPECT_FALSE(renderSvg(dir.filePath("bad.svg"), 10, 10, dir.filePath("bad.png"), error));
    EXPECT_TRUE(error.contains("not a valid SVG file")) << error.toStdString();
    // A zero width is refused, and the failed render of the broken file leaves no output behind.
    EXPECT_FALSE(renderSvg(QUVO_FIXTURES "/mark.svg", 0, 10, dir.filePath("m.png"), error));
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.png")));
}

TEST(Svg, CMakeFunctionRendersTheDrawing) {
    // This image is produced at build time by a CMake function, and the test only checks its size.
    const QImage img(QUVO_MARK_PNG);
    EXPECT_EQ(img.size(), QSize(24, 24));
}

} // namespace
} // namespace langpack
