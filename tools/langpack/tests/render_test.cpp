/*
 * Renders pictures of the fixture layout with renderPicture and checks chosen pixels: ink stays
 * inside a text slot, keepClear areas and button corners keep their colours, the hover face
 * differs, only the current stage is banded, and text that cannot fit is refused with a reason.
 * The render helper looks a picture up by name and renders it at the layout's minimum size.
 * compactForPng is checked to give an indexed image that converts back to the same pixels, and to
 * leave an image of many colours as it is.
 */
#include "fixture.h"
#include "render.h"

namespace langpack {
namespace {

using test::fixtureLayout;

// layout.minPx is passed as the size floor; on failure the reason renderPicture gives is printed
// with the test failure.
RenderedPicture render(const Layout& layout, const QString& name, const QStringList& texts) {
    RenderedPicture out;
    QString why;
    const Picture* p = layout.find(name);
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(renderPicture(layout, *p, texts, layout.minPx, out, why)) << why.toStdString();
    return out;
}

// Counts pixels in area that differ from colour; the bounds are inclusive because QRect::right()
// and bottom() are the last pixel, so QRect(150, 0, 50, 60) covers x 150..199 and y 0..59.
int countDifferent(const QImage& img, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += QColor(img.pixel(x, y)) != colour ? 1 : 0;
        }
    }
    return n;
}

TEST(Render, TextPictureDrawsOnlyInsideItsSlotOnItsBackground) {
    const Layout layout = fixtureLayout();
    const RenderedPicture r =
        render(layout, "TXT", {"The router does not answer. Check the cable and try again."});
    const QImage& img = r.image;
    const QColor bg("#CCDFE9");
    ASSERT_EQ(img.size(), QSize(200, 60));
    EXPECT_EQ(QColor(img.pixel(0, 59)), bg); // the program's transparent colour
    EXPECT_EQ(countDifferent(img, QRect(150, 0, 50, 60), bg), 0); // keepClear
    const QRect slot(4, 4, 140, 50);
    EXPECT_GT(countDifferent(img, slot, bg), 200);
    // Equal counts mean every pixel that differs from the background lies inside the slot.
    EXPECT_EQ(countDifferent(img, img.rect(), bg), countDifferent(img, slot, bg));
    // px holds the size chosen for each slot; the one slot here keeps 13 px.
    EXPECT_EQ(r.px, QList<int>{13});
}

TEST(Render, ButtonHasFooterCornersAndTheHoverFaceDiffers) {
    const Layout layout = fixtureLayout();
    const QImage normal = render(layout, "BTN", {"Next"}).image;
    const QImage over = render(layout, "BTNOVER", {"Next"}).image;
    const QColor footer("#DCE8EF");
    // (69, 25) is the last pixel of the 70×26 button.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(69, 0), QPoint(0, 25), QPoint(69, 25)}) {
        EXPECT_EQ(QColor(normal.pixel(corner)), footer);
        EXPECT_EQ(QColor(over.pixel(corner)), footer);
    }
    int differing = 0;
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < 70; ++x) {
            differing += normal.pixel(x, y) != over.pixel(x, y) ? 1 : 0;
        }
    }
    // More than half of the 1820 pixels, that is over 910, must differ between the two faces.
    EXPECT_GT(differing, 70 * 26 / 2);
    // The border of the hover face carries the accent colour.
    EXPECT_EQ(QColor(over.pixel(35, 0)), QColor("#F39200"));
}

TEST(Render, StepListBandsOnlyTheCurrentStage) {
    const Layout layout = fixtureLayout();
    const QImage img = render(layout, "LIST", {"One", "Two", "Three"}).image;
    // The three samples at x 178, at y 13, 35 and 57, fall in the bands of the three stages.
    EXPECT_EQ(QColor(img.pixel(178, 35)), QColor("#DCEAF4")); // stage 2 is current
    EXPECT_EQ(QColor(img.pixel(178, 13)), QColor("#F2F7FA"));
    EXPECT_EQ(QColor(img.pixel(178, 57)), QColor("#F2F7FA"));
    EXPECT_EQ(QColor(img.pixel(11, 35)), QColor("#00518C")); // filled marker
}

TEST(Render, TextThatDoesNotFitIsRefused) {
    const Layout layout = fixtureLayout();
    RenderedPicture out;
    QString why;
    // 11 is passed as the floor, so the word must fit the button's slot at 11 px or the render
    // fails.
    EXPECT_FALSE(renderPicture(layout, *layout.find("BTN"), {"Weiterleitung"}, 11, out, why));
    EXPECT_TRUE(why.startsWith("slot 1: text does not fit")) << why.toStdString();
}

TEST(Render, SlotsOfOneStyleShareTheSmallestSize) {
    const Layout layout = fixtureLayout();
    // The long middle stage only fits at a smaller size; the other two follow it.
    const RenderedPicture r =
        render(layout, "LIST", {"One", "Connexion Internet rapides", "Three"});
    ASSERT_EQ(r.px.size(), 3);
    EXPECT_LT(r.px[1], 13);
    EXPECT_EQ(r.px[0], r.px[1]);
    EXPECT_EQ(r.px[2], r.px[1]);
}

TEST(CompactForPng, UsesAPaletteWithoutChangingAPixel) {
    const Layout layout = fixtureLayout();
    const QImage img = render(layout, "TXT", {"Some text."}).image;
    const QImage compact = compactForPng(img);
    // Format_Indexed8 keeps a palette of at most 256 colours, which this rendered text picture
    // stays within.
    EXPECT_EQ(compact.format(), QImage::Format_Indexed8);
    EXPECT_EQ(compact.convertToFormat(QImage::Format_RGB32), img);
}

TEST(CompactForPng, KeepsImagesWithManyColours) {
    QImage img(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // x * 8 and y * 8 each take 32 values, giving 1024 distinct colours, more than an
            // 8-bit palette can hold.
            img.setPixel(x, y, qRgb(x * 8, y * 8, 0));
        }
    }
    EXPECT_EQ(compactForPng(img), img);
}

} // namespace
} // namespace langpack
