// Start-up builds only what the first frame shows: the Internet page's input panels (the
// window's text controls) wait for the first frame, and pictures wait until they are drawn.
// Everything must still exist, look and behave as before for anyone who uses it.
#include "app/MainFrm.h"
#include "app/resources/LanguagePack.h"
#include "state/WizardState.h"
#include "support/Wizard.h"
#include "ui/Image.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quvo::test {
namespace {

class FastStart : public ::testing::Test {
protected:
    void SetUp() override {
        wizardState() = WizardState{};
        wizardState().language = kEnglish;
        qputenv("QUVO_LANG_DIR", PackDir().toUtf8());
    }
    // Shows the window and waits until its first frame has been drawn.
    static void ShowAndWaitForFirstFrame(TMainForm& form) {
        bool framed = false;
        QObject::connect(&form, &TMainForm::firstFrameShown, &form, [&] { framed = true; });
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed; }, 10000));
    }
};

TEST_F(FastStart, TextControlsWaitForTheFirstFrameThenLieOnTheirPageAsTheFormSays) {
    TMainForm form;
    bool builtBeforeFrame = true;
    QObject::connect(&form, &TMainForm::firstFrameShown, &form, [&] { builtBeforeFrame = false; });
    form.show();
    // The first show ran install step 1 without building any text control.
    EXPECT_EQ(wizardState().installStep, 1);
    EXPECT_TRUE(form.findChildren<QLineEdit*>().isEmpty());
    EXPECT_TRUE(form.findChildren<QRadioButton*>().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builtBeforeFrame; }, 10000));

    auto* ui = form.ui();
    EXPECT_EQ(form.findChildren<QLineEdit*>().size(), 26);
    // The nine panels lie on the Internet page, above its other controls, in the form's
    // order, hidden, in the page colour, with their default texts.
    const QList<QWidget*> expected = {ui->ISWANAllPL,     ui->ISWANOtherPL, ui->ISWANStaticPL,
                                      ui->ISWANPPPoEPL,   ui->ISWANPPTPPL,  ui->ISWANL2TPPL,
                                      ui->ISWANBigPondPL, ui->ISWANTeliaPL, ui->ISWLANPL};
    const QList<QWidget*> onPage =
        ui->InternetSettingPL->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(onPage.size(), expected.size());
    EXPECT_EQ(onPage.mid(onPage.size() - expected.size()), expected);
    const QColor pageColour(0xCC, 0xDF, 0xE9);
    for (QWidget* panel : expected) {
        EXPECT_FALSE(panel->isVisibleTo(ui->InternetSettingPL))
            << panel->objectName().toStdString();
        EXPECT_EQ(panel->palette().color(QPalette::Window), pageColour);
    }
    EXPECT_EQ(ui->ISWANL2TPStaticIPRB->palette().color(QPalette::Window), pageColour);
    EXPECT_EQ(ui->ISWANL2TPIPEB->text(), "0.0.0.0");
    EXPECT_FALSE(ui->ISWANL2TPIPEB->isEnabled());
    EXPECT_EQ(ui->WLANSSIDEB->maxLength(), 32);
    EXPECT_EQ(ui->PPPoEPasswordEB->echoMode(), QLineEdit::Password);
}

TEST_F(FastStart, AskingForTheControlsOutsideStartUpBuildsThemAtOnce) {
    TMainForm form;
    EXPECT_NE(form.ui()->StaticIPEB, nullptr);
    EXPECT_EQ(form.ui()->StaticIPEB->parentWidget(), form.ui()->ISWANStaticPL);
}

TEST_F(FastStart, StepsGivenAfterConstructionAreNotReplacedByTheDeferredRegistration) {
    TMainForm form;
    bool ran = false;
    form.controller().steps().internet[1] = [&](bool) { ran = true; };
    form.controller().steps().internet[4] = {};
    ShowAndWaitForFirstFrame(form);
    EXPECT_FALSE(form.controller().steps().internet[4]);
    wizardState().internetStep = 0;
    form.controller().InternetSettingNext();
    EXPECT_TRUE(ran);
}

// A 4 x 3 picture whose bottom-left pixel is red; red also elsewhere, blue and half-clear green.
QImage KeyedPicture() {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(Qt::blue));
    image.setPixelColor(0, 2, Qt::red);
    image.setPixelColor(3, 0, Qt::red);
    image.setPixelColor(1, 1, QColor(0, 255, 0, 128));
    return image;
}

// The same picture with a colour table (every colour, alpha included, kept exactly).
QImage WithColourTable(const QImage& picture) {
    QList<QRgb> table;
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            if (!table.contains(colour))
                table.append(colour);
            indexed.setColorTable(table);
            indexed.setPixel(x, y, uint(table.indexOf(colour)));
        }
    }
    return indexed;
}

TEST(PictureFile, IsSizedAtOnceDecodedWhenAskedForAndCountedOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    ASSERT_TRUE(KeyedPicture().save(path));
    kit::Image image;
    image.setAutoSize(true);
    const int before = image.pictureChanges();

    EXPECT_FALSE(image.setPictureFile(dir.filePath("missing.png")));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_FALSE(image.setPictureFile(junk.fileName()));
    EXPECT_EQ(image.pictureChanges(), before);

    ASSERT_TRUE(image.setPictureFile(path));
    EXPECT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pictureChanges(), before + 1);
    EXPECT_EQ(image.picture().toImage().convertToFormat(QImage::Format_ARGB32), KeyedPicture());
    EXPECT_EQ(image.pictureChanges(), before + 1); // decoding is no second change

    // A picture set before the file was decoded wins over the file.
    ASSERT_TRUE(image.setPictureFile(path));
    QPixmap other(2, 2);
    other.fill(Qt::yellow);
    image.setPicture(other);
    EXPECT_EQ(image.picture().size(), QSize(2, 2));
}

TEST(PictureFile, TransparentImageDrawsItsKeyColourSeeThroughAndTheRestAsItIs) {
    QTemporaryDir dir;
    // A full-colour file, and one with a colour table as the packs' pictures are.
    const QString full = dir.filePath("full.png");
    const QString indexed = dir.filePath("indexed.png");
    ASSERT_TRUE(KeyedPicture().save(full));
    ASSERT_TRUE(WithColourTable(KeyedPicture()).save(indexed));
    ASSERT_EQ(QImage(indexed).format(), QImage::Format_Indexed8);
    ASSERT_EQ(QImage(indexed).convertToFormat(QImage::Format_ARGB32), KeyedPicture());
    for (const auto& [path, transparent] : {std::pair{full, false}, std::pair{full, true},
                                            std::pair{indexed, false}, std::pair{indexed, true}}) {
        SCOPED_TRACE(path.toStdString());
        kit::Image image;
        image.resize(4, 3);
        image.setTransparent(transparent);
        ASSERT_TRUE(image.setPictureFile(path));
        QImage drawn(4, 3, QImage::Format_ARGB32);
        drawn.fill(Qt::magenta);
        image.render(&drawn, {}, {}, QWidget::RenderFlags());
        const QColor key = transparent ? QColor(Qt::magenta) : QColor(Qt::red);
        EXPECT_EQ(drawn.pixelColor(0, 2), key) << transparent;
        EXPECT_EQ(drawn.pixelColor(3, 0), key) << transparent;
        EXPECT_EQ(drawn.pixelColor(2, 2), QColor(Qt::blue)) << transparent;
        // Half-clear green over magenta: blended, not keyed.
        const QColor mixed = drawn.pixelColor(1, 1);
        EXPECT_NEAR(mixed.green(), 128, 2) << transparent;
        EXPECT_NEAR(mixed.red(), 127, 2) << transparent;
    }
}

} // namespace
} // namespace quvo::test
