/*
 * Tests fitText, which lays text into a rectangle at the largest pixel size from the style's size
 * down to a given floor and returns the placed runs with their baselines and bold flags, or false
 * with a reason. A parameterised table checks the chosen size and that every run's ink stays
 * inside the rectangle. Single tests cover turning wrapping off, no-break spaces, hard line
 * breaks, a bold first sentence and the three horizontal alignments. The last tests check the pack
 * font through checkPackFont and unsupportedCharacter.
 */
#include "textfit.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace langpack {
namespace {

// Builds a black style at px; wrapping is on and the lead sentence plain unless asked otherwise.
TextStyle style(int px, bool wrap = true, bool leadBold = false) {
    TextStyle s;
    s.px = px;
    s.wrap = wrap;
    s.leadBold = leadBold;
    s.color = Qt::black;
    return s;
}

// Every run's ink, measured with the font it is drawn in, lies inside rect.
void expectInside(const FittedText& f, const QRect& rect) {
    // Each run is measured with the font it is drawn in: the fitted size and the run's own weight.
    for (const PlacedRun& run : f.runs) {
        const QFontMetricsF fm(packFont(f.px, run.bold));
        const QRectF ink = fm.boundingRect(run.text).translated(run.baselineStart);
        // The ink box can be narrower than the space the run takes, so the advance width, at the
        // ink's height, is joined to the box that must fit.
        const QRectF advance(run.baselineStart.x(), ink.top(), fm.horizontalAdvance(run.text),
                             ink.height());
        EXPECT_TRUE(QRectF(rect).contains(ink.united(advance)))
            << run.text.toStdString() << " at " << f.px << " px";
    }
}

struct FitCase {
    const char* name;
    QString text;
    QRect rect;
    // The size the style asks for, the largest fitText may use.
    int stylePx;
    int expectPx; // 0: must fail
};

// Makes gtest print the case name rather than the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitSizes : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizes, LargestSizeThatFitsOrFailure) {
    const FitCase& c = GetParam();
    FittedText f;
    QString why;
    // 11 px is the floor passed to fitText, which is why a failure message names it.
    const bool ok = fitText(c.text, style(c.stylePx), c.rect, 11, f, why);
    if (c.expectPx == 0) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(why.contains("even at 11 px")) << why.toStdString();
        return;
    }
    ASSERT_TRUE(ok) << why.toStdString();
    EXPECT_EQ(f.px, c.expectPx);
    // Only a successful fit is checked for ink inside the rectangle.
    expectInside(f, c.rect);
}

// Long enough to need wrapping or shrinking in the narrower cases below.
const QString sentence = "The router does not answer. Check the cable and try again.";

// expectPx is the size each fit must end on: the style's size when the text fits, a smaller one
// when it must shrink, and 0 where even the 11 px floor fails, as for one word wider than its 80
// px slot.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitSizes,
    ::testing::Values(FitCase{"roomy", "Next", QRect(0, 0, 100, 30), 14, 14},
                      // A line takes whole pixels: 19 at 16 px, 18 at 15 px.
                      FitCase{"tooLowForStyle", "Next", QRect(0, 0, 100, 18), 16, 15},
                      FitCase{"wrapsIntoThreeLines", sentence, QRect(0, 0, 160, 60), 13, 13},
                      FitCase{"shrinksToFitTwoLines", sentence, QRect(0, 0, 200, 28), 14, 12},
                      FitCase{"neverFits", sentence, QRect(0, 0, 120, 14), 13, 0},
                      FitCase{"wordWiderThanSlot", "Internetverbindungseinstellungen",
                              QRect(0, 0, 80, 100), 13, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitText, WithoutWrappingALineThatIsTooLongFails) {
    FittedText f;
    QString why;
    // At 13 px the two words do not fit 50 px side by side; only wrapping at the space gives two
    // lines that do.
    EXPECT_FALSE(fitText("Fertig stellen", style(13, false), QRect(0, 0, 50, 100), 11, f, why));
    EXPECT_TRUE(fitText("Fertig stellen", style(13, true), QRect(0, 0, 50, 100), 11, f, why));
    EXPECT_EQ(f.lineCount, 2);
}

TEST(FitText, NoBreakSpaceKeepsNumberAndUnitOnOneLine) {
    // "for 10 seconds" does not fit on one line; with a no-break space the 10 moves down too.
    FittedText f;
    QString why;
    ASSERT_TRUE(fitText(QString::fromUtf8("Hold it for 10\u00a0seconds"), style(13),
                        QRect(0, 0, 120, 60), 11, f, why))
        << why.toStdString();
    ASSERT_EQ(f.lineCount, 2);
    const PlacedRun& last = f.runs.back();
    EXPECT_TRUE(last.text.startsWith(QString::fromUtf8("10\u00a0seconds")))
        << last.text.toStdString();
}

TEST(FitText, HardLineBreakStartsANewLine) {
    FittedText f;
    QString why;
    ASSERT_TRUE(fitText("A\nB", style(13), QRect(0, 0, 200, 60), 11, f, why));
    ASSERT_EQ(f.runs.size(), 2);
    // Both lines start at the same left edge and the second baseline is lower.
    EXPECT_EQ(f.runs[0].baselineStart.x(), f.runs[1].baselineStart.x());
    EXPECT_GT(f.runs[1].baselineStart.y(), f.runs[0].baselineStart.y());
}

TEST(FitText, LeadBoldMakesOnlyTheFirstSentenceBold) {
    FittedText f;
    QString why;
    // The no-break space before "!" keeps the mark in the first sentence, so the bold run ends at
    // "!".
    ASSERT_TRUE(fitText(QString::fromUtf8("Félicitations\u00a0! Tout fonctionne. Fin."),
                        style(13, true, true), QRect(0, 0, 400, 30), 11, f, why));
    ASSERT_EQ(f.runs.size(), 2);
    EXPECT_TRUE(f.runs[0].bold);
    EXPECT_EQ(f.runs[0].text, QString::fromUtf8("Félicitations\u00a0!"));
    EXPECT_FALSE(f.runs[1].bold);
    EXPECT_EQ(f.runs[1].text, "Tout fonctionne. Fin.");
    expectInside(f, QRect(0, 0, 400, 30));
}

TEST(FitText, AlignmentPlacesTheLineAtTheRequestedEdge) {
    QRect rect(10, 0, 160, 27);
    FittedText left;
    FittedText right;
    FittedText centre;
    QString why;
    TextStyle s = style(14);
    ASSERT_TRUE(fitText("Password", s, rect, 11, left, why));
    s.align = HAlign::Right;
    s.valign = VAlign::Center;
    ASSERT_TRUE(fitText("Password", s, rect, 11, right, why));
    s.align = HAlign::Center;
    ASSERT_TRUE(fitText("Password", s, rect, 11, centre, why));
    const QFontMetricsF fm(packFont(14, false));
    const qreal width = fm.horizontalAdvance("Password");
    // The tolerances allow for sub-pixel placement of the text.
    EXPECT_NEAR(left.runs[0].baselineStart.x(), rect.left(), 1.0);
    // rect.left() + rect.width() is 170, the first column past the slot, where right-aligned text
    // should end.
    EXPECT_NEAR(right.runs[0].baselineStart.x() + width, rect.left() + rect.width(), 1.5);
    // QRect::center() rounds (10 + 169) / 2 down to 89; adding 0.5 gives 89.5, close to the true
    // middle 90 of a slot from x 10 to 170.
    EXPECT_NEAR(centre.runs[0].baselineStart.x() + width / 2, rect.center().x() + 0.5, 1.0);
    // Vertically centred text sits lower than top-aligned text in a 27 px slot.
    EXPECT_GT(right.runs[0].baselineStart.y(), left.runs[0].baselineStart.y());
}

TEST(PackFont, ArialIsLiberationSansOrArial) {
    QString error;
    EXPECT_TRUE(checkPackFont(error)) << error.toStdString();
}

TEST(PackFont, CharactersOutsideTheFontAreFound) {
    // Characters the font covers give 0; the string mixes accented letters, a dash, an inverted
    // question mark, low and high quotation marks and an ellipsis.
    EXPECT_EQ(unsupportedCharacter(QString::fromUtf8("Zurück – État ¿Olvidó? „Weiter“ …")), 0u);
    // The CJK character is not in the pack font, so it is returned.
    EXPECT_EQ(unsupportedCharacter(QString::fromUtf8("OK \u4E2D")), U'\u4E2D');
}

} // namespace
} // namespace langpack
