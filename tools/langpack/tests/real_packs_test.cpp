// The five packs that the build makes, read back through Qt's resource system the way the
// program reads them.
#include "layout.h"
#include "texts.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QResource>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace langpack {
namespace {

// Loads the layout once for the whole run; a load failure is reported in the first test that asks
// for it, and every later caller gets the same, possibly empty, layout.
const Layout& realLayout() {
    static const Layout layout = [] {
        Layout l;
        QString error;
        EXPECT_TRUE(loadLayout(QUVO_LANG_DIR "/layout.json", l, error)) << error.toStdString();
        return l;
    }();
    return layout;
}

// Registers a pack under its own root for the life of the object.
class RegisteredPack {
public:
    // The result of registerResource is kept so the destructor undoes only a registration that
    // took place.
    RegisteredPack(const QString& file, const QString& root) : file_(file), root_(root) {
        ok_ = QResource::registerResource(file, root);
    }
    ~RegisteredPack() {
        if (ok_) {
            QResource::unregisterResource(file_, root_);
        }
    }
    // Copying is deleted so one registration is never unregistered twice.
    RegisteredPack(const RegisteredPack&) = delete;
    RegisteredPack& operator=(const RegisteredPack&) = delete;
    bool ok() const { return ok_; }

private:
    QString file_;
    QString root_;
    bool ok_ = false;
};

// The codes become std::string because gtest prints its parameters and uses them as test names.
std::vector<std::string> languages() {
    std::vector<std::string> codes;
    for (const QString& c : languageCodes()) {
        codes.push_back(c.toStdString());
    }
    return codes;
}

class RealPack : public ::testing::TestWithParam<std::string> {};

TEST_P(RealPack, HoldsEveryPictureAndItsText) {
    const QString lang = QString::fromStdString(GetParam());
    const QString file = QUVO_PACK_DIR "/Res" + lang + ".rcc";
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // Each pack file must stay under 1 MiB, 1048576 bytes.
    EXPECT_LT(QFileInfo(file).size(), 1024 * 1024);

    Texts texts;
    QString error;
    ASSERT_TRUE(loadTexts(QUVO_LANG_DIR "/" + lang + ".json", texts, error));
    // Each language gets its own root, so packs registered by different tests never share a path.
    const QString root = "/pack" + lang;
    const RegisteredPack pack(file, root);
    ASSERT_TRUE(pack.ok());
    const Layout& layout = realLayout();
    ASSERT_EQ(layout.pictures.size(), 59);
    EXPECT_EQ(QDir(":" + root + "/res").count(), 59u);
    EXPECT_EQ(QDir(":" + root + "/text").count(), 59u);
    for (const Picture& p : layout.pictures) {
        // Entries are named by the picture's name followed by the language code.
        const QString name = p.name + lang;
        const QImage img(":" + root + "/res/" + name);
        ASSERT_FALSE(img.isNull()) << name.toStdString();
        EXPECT_EQ(img.size(), p.size) << name.toStdString();
        // The bottom-left pixel must be the picture's background colour.
        EXPECT_EQ(QColor(img.pixel(0, img.height() - 1)), p.background) << name.toStdString();
        QFile text(":" + root + "/text/" + name);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << name.toStdString();
        // The stored text is the picture's lines from the language file joined by '\n'.
        EXPECT_EQ(QString::fromUtf8(text.readAll()), texts.value(p.name).join('\n'));
    }
}

// The name generator makes each language code the instance name.
INSTANTIATE_TEST_SUITE_P(Languages, RealPack, ::testing::ValuesIn(languages()),
                         [](const auto& info) { return info.param; });

TEST(BrokenPack, LacksOnlyTheOmittedPicture) {
    const RegisteredPack pack(QUVO_BROKEN_PACK, "/broken");
    ASSERT_TRUE(pack.ok());
    // One entry fewer than the 59 of a complete pack.
    EXPECT_EQ(QDir(":/broken/res").count(), 58u);
    EXPECT_FALSE(QFileInfo::exists(":/broken/res/BTNLASTEXITEN"));
    EXPECT_FALSE(QFileInfo::exists(":/broken/text/BTNLASTEXITEN"));
    // The hover face of the same button is still present, so only the one picture is missing.
    EXPECT_TRUE(QFileInfo::exists(":/broken/res/BTNLASTEXITOVEREN"));
}

} // namespace
} // namespace langpack
