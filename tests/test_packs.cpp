// The language packs this build ships: complete, readable, small.
#include "app/resources/BitmapNames.h"
#include "app/resources/LanguagePack.h"
#include "support/Wizard.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

TEST(LanguagePacks, EachHoldsEveryPictureWithItsTextAndStaysSmall) {
    for (int language = kEnglish; language <= kSpanish; ++language) {
        const QString file = QDir(PackDir()).filePath(LanguagePackFileName(language));
        EXPECT_LE(QFileInfo(file).size(), 1024 * 1024) << file.toStdString();
        auto pack = LanguagePack::Load(file);
        ASSERT_NE(pack, nullptr) << file.toStdString();
        for (std::string_view base : kLocalizedBaseNames) {
            const QString name = QString::fromLatin1(base.data(), base.size()) +
                                 QLatin1String(LanguageSuffix(language));
            const QImage picture(pack->picturePath(name));
            EXPECT_FALSE(picture.isNull()) << name.toStdString();
            QFile text(pack->textPath(name));
            EXPECT_TRUE(text.open(QIODevice::ReadOnly) && !text.readAll().trimmed().isEmpty())
                << name.toStdString();
        }
    }
}

TEST(LanguagePacks, HoverAndErrorVariantsLookDifferent) {
    const char* pairs[][2] = {{"BTNNEXT", "BTNNEXTOVER"},       {"BTNBACK", "BTNBACKOVER"},
                              {"BTNEXIT", "BTNEXITOVER"},       {"BTNLASTEXIT", "BTNLASTEXITOVER"},
                              {"WEPKEYDESC", "WEPKEYDESCERR"}, {"WPAKEYDESC", "WPAKEYDESCERR"}};
    for (int language = kEnglish; language <= kSpanish; ++language) {
        const QString s = QLatin1String(LanguageSuffix(language));
        for (const auto& p : pairs) {
            const QImage a = PackPicture(language, p[0] + s);
            const QImage b = PackPicture(language, p[1] + s);
            ASSERT_FALSE(a.isNull());
            EXPECT_NE(a.convertToFormat(QImage::Format_RGB32),
                      b.convertToFormat(QImage::Format_RGB32))
                << p[1] << s.toStdString();
        }
    }
}

TEST(LanguagePacks, TransparentPicturesKeyOutTheirOwnBackground) {
    // Text pictures lie on the page colour: their bottom-left pixel is that colour.
    const QColor content(0xCC, 0xDF, 0xE9);
    const QColor side(0xF2, 0xF7, 0xFA);
    const struct {
        const char* base;
        QColor background;
    } cases[] = {{"IDP1MSG", content}, {"ISWAN1PL", content}, {"NSP2MSG", content},
                 {"IDSTEPLIST", side}, {"ISSTEP3MSG", side},  {"ERRIDLAN", side}};
    for (int language = kEnglish; language <= kSpanish; ++language)
        for (const auto& c : cases) {
            const QImage img =
                PackPicture(language, c.base + QLatin1String(LanguageSuffix(language)));
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.pixelColor(0, img.height() - 1).rgb(), c.background.rgb()) << c.base;
        }
}

} // namespace
} // namespace quvo::test
