// The language packs this build ships, read the way the program reads them: every picture
// the program asks for is there with its text, and variants differ. (The pack tool's own
// tests check each picture's size, background and text against the layout, and the size
// limit of the files.)
#include "app/resources/BitmapNames.h"
#include "app/resources/LanguagePack.h"
#include "support/Wizard.h"

#include <QDir>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

TEST(LanguagePacks, EachHoldsEveryPictureTheProgramLoadsWithItsText) {
    for (int language = kEnglish; language <= kSpanish; ++language) {
        const QString file = QDir(PackDir()).filePath(LanguagePackFileName(language));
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
    const char* pairs[][2] = {{"BTNNEXT", "BTNNEXTOVER"},      {"BTNBACK", "BTNBACKOVER"},
                              {"BTNEXIT", "BTNEXITOVER"},      {"BTNLASTEXIT", "BTNLASTEXITOVER"},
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

} // namespace
} // namespace quvo::test
