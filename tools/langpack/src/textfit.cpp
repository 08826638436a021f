/*
 * Lays a text out inside a slot rectangle without ever clipping it. splitWords turns the text into
 * paragraphs of words, each marked bold or regular, and layoutAt wraps those words greedily at one
 * pixel size. It measures each candidate line with measureLine, checks the height of the whole
 * block including ink, and then places every run with whole-pixel baselines according to the
 * style's alignment. fitText calls layoutAt from the start size downwards and keeps the first size
 * that fits. packFont builds the one font everything is measured and drawn with, while
 * checkPackFont and unsupportedCharacter check that this font resolves and covers the text.
 */
#include "textfit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace langpack {

namespace {

struct Word {
    QString text;
    bool bold = false;
};

using Paragraph = QList<Word>;

// Strips trailing closing quotes and brackets, then looks for sentence-ending punctuation:
// "Stop!\"" loses the quote and ends in "!", so it is true. A word made only of quotes becomes
// empty and gives false.
bool endsSentence(const QString& word) {
    QString w = word;
    while (!w.isEmpty() && QStringLiteral(")»\"”'").contains(w.back())) {
        w.chop(1);
    }
    return !w.isEmpty() && QStringLiteral(".!?…").contains(w.back());
}

// Hard line breaks make paragraphs; words are separated by ordinary spaces only, so a
// no-break space keeps its neighbours on one line.
QList<Paragraph> splitWords(const QString& text, const TextStyle& style) {
    QList<Paragraph> paragraphs;
    // With leadBold, every word is bold up to and including the first word that ends a sentence:
    // in "Read this. Then go" the words "Read" and "this." are bold and "Then" and "go" are
    // regular. style.bold makes every word bold regardless.
    bool inLead = style.leadBold;
    for (const QString& line : text.split('\n')) {
        Paragraph para;
        // SkipEmptyParts collapses runs of spaces, and a blank line gives an empty paragraph;
        // layoutAt still turns that into an empty line that takes up spacing.
        for (const QString& w : line.split(' ', Qt::SkipEmptyParts)) {
            para.append({w, style.bold || inLead});
            if (inLead && endsSentence(w)) {
                inLead = false;
            }
        }
        inLead = false; // the lead never runs past the first line break
        paragraphs.append(para);
    }
    return paragraphs;
}

// The two weights at one pixel size together with their metrics. Members are initialised in
// declaration order, so the metrics fields must stay after the fonts they are built from.
struct Fonts {
    QFont regular;
    QFont bold;
    QFontMetricsF regularMetrics;
    QFontMetricsF boldMetrics;

    Fonts(int px, bool underline)
        : regular(packFont(px, false, underline)), bold(packFont(px, true, underline)),
          regularMetrics(regular), boldMetrics(bold) {}
    const QFontMetricsF& metrics(bool b) const { return b ? boldMetrics : regularMetrics; }
};

// inkLeft, inkTop and inkBottom start at 0, so the extent always includes the line's origin and
// baseline even when the ink lies entirely on one side of them.
struct LineExtent {
    QList<PlacedRun> runs; // x relative to the line's origin, y unset
    qreal inkLeft = 0;
    qreal inkRight = 0;
    qreal inkTop = 0; // relative to the baseline (negative above)
    qreal inkBottom = 0;
    qreal width() const { return inkRight - inkLeft; }
};

// Runs of equal weight are measured as whole strings so that kerning and the spaces between
// words count exactly as they will be drawn; run starts sit on whole pixels.
LineExtent measureLine(const Paragraph& words, const Fonts& fonts) {
    LineExtent e;
    qreal x = 0;
    qsizetype i = 0;
    // Groups consecutive words of equal weight into one run, so "A B C" with only B bold gives
    // three runs.
    while (i < words.size()) {
        const bool bold = words[i].bold;
        QStringList parts;
        while (i < words.size() && words[i].bold == bold) {
            parts.append(words[i].text);
            ++i;
        }
        const QString text = parts.join(' ');
        const QFontMetricsF& fm = fonts.metrics(bold);
        const QRectF ink = fm.boundingRect(text);
        // Each run starts on a whole pixel: an x of 23.6 puts the run at 24, and the next run
        // continues from there.
        const qreal start = std::round(x);
        const qreal advance = fm.horizontalAdvance(text);
        e.inkLeft = std::min(e.inkLeft, start + ink.left());
        // The right edge is whichever is further, the advance or the ink, so glyphs that overhang
        // their advance still count.
        e.inkRight = std::max(e.inkRight, start + std::max(advance, ink.right()));
        e.inkTop = std::min(e.inkTop, ink.top());
        e.inkBottom = std::max(e.inkBottom, ink.bottom());
        e.runs.append({text, bold, QPointF(start, 0)});
        // The space that follows a run is measured in that run's font, also when the next run has
        // the other weight; no space is added after the last run.
        x = start + advance + (i < words.size() ? fm.horizontalAdvance(' ') : 0);
    }
    return e;
}

// Tries a single pixel size. It fills out and returns true, or sets why and leaves out untouched.
bool layoutAt(const QList<Paragraph>& paragraphs, const TextStyle& style, const QRect& rect, int px,
              FittedText& out, QString& why) {
    const Fonts fonts(px, style.underline);
    QList<LineExtent> lines;
    for (const Paragraph& para : paragraphs) {
        Paragraph current;
        for (const Word& w : para) {
            // Greedy wrapping: the whole line is remeasured with the next word appended, and the
            // word is kept only while the line still fits the slot's width.
            Paragraph candidate = current;
            candidate.append(w);
            if (measureLine(candidate, fonts).width() <= rect.width()) {
                current = candidate;
                continue;
            }
            // An empty current line means one word alone is too wide. Without wrap, any overflow
            // fails, including an overflowing first word, which then gets the "line is wider"
            // message.
            if (current.isEmpty() || !style.wrap) {
                why = style.wrap
                          ? QStringLiteral("the word \"%1\" is wider than the slot").arg(w.text)
                          : QStringLiteral("the line is wider than the slot");
                return false;
            }
            // Closes the full line and starts a new one with the word, which must fit on its own.
            lines.append(measureLine(current, fonts));
            current = {w};
            if (measureLine(current, fonts).width() > rect.width()) {
                why = QStringLiteral("the word \"%1\" is wider than the slot").arg(w.text);
                return false;
            }
        }
        // Every paragraph ends with its last line, which is empty for an empty paragraph.
        lines.append(measureLine(current, fonts));
    }

    // Whole-pixel line metrics keep every baseline on a pixel row.
    const QFontMetricsF& rm = fonts.regularMetrics;
    const QFontMetricsF& bm = fonts.boldMetrics;
    // Ascent and descent round up and spacing rounds to the nearest pixel, each taken over both
    // weights, so mixed-weight lines share one baseline grid.
    const qreal ascent = std::ceil(std::max(rm.ascent(), bm.ascent()));
    const qreal descent = std::ceil(std::max(rm.descent(), bm.descent()));
    const qreal spacing = std::round(std::max(rm.lineSpacing(), bm.lineSpacing()));
    qreal top = 0;
    // The block begins as the nominal box and widens wherever ink pokes out of it: with ascent 12,
    // descent 3 and spacing 15, two lines give a bottom of 12 + 15 + 3 = 30.
    qreal bottom = ascent + (lines.size() - 1) * spacing + descent;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qreal baseline = ascent + i * spacing;
        if (!lines[i].runs.isEmpty()) {
            top = std::min(top, baseline + lines[i].inkTop);
            bottom = std::max(bottom, baseline + lines[i].inkBottom);
        }
    }
    const qreal height = bottom - top;
    if (height > rect.height()) {
        why = QStringLiteral("%1 lines need %2 px of height, the slot has %3")
                  .arg(lines.size())
                  .arg(std::ceil(height))
                  .arg(rect.height());
        return false;
    }
    // firstY is the smallest whole y that keeps the top of the ink inside the slot, and lastY is
    // the largest that keeps the bottom inside; with rect.top 4 and top -1, firstY is 5. Top
    // alignment keeps firstY.
    const qreal firstY = std::ceil(rect.top() - top);
    const qreal lastY = std::floor(rect.top() + rect.height() - bottom);
    qreal y0 = firstY;
    if (style.valign == VAlign::Center) {
        // Centring rounds to a whole pixel and is then clamped; max(firstY, lastY) keeps the range
        // valid when rounding leaves lastY below firstY.
        y0 = std::clamp<qreal>(std::round(rect.top() + (rect.height() - height) / 2 - top), firstY,
                               std::max(firstY, lastY));
    } else if (style.valign == VAlign::Bottom) {
        y0 = std::max(firstY, lastY);
    }

    FittedText fitted;
    fitted.px = px;
    fitted.lineCount = static_cast<int>(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineExtent& line = lines[i];
        // The same bounds as for the block, per line and horizontally from the line's ink; Left
        // alignment keeps leftX.
        const qreal leftX = std::ceil(rect.left() - line.inkLeft);
        const qreal rightX = std::floor(rect.left() + rect.width() - line.inkRight);
        qreal x0 = leftX;
        if (style.align == HAlign::Center) {
            x0 = std::clamp<qreal>(
                std::round(rect.left() + (rect.width() - line.width()) / 2 - line.inkLeft), leftX,
                std::max(leftX, rightX));
        } else if (style.align == HAlign::Right) {
            x0 = std::max(leftX, rightX);
        }
        for (PlacedRun run : line.runs) {
            // A run's x offset from measureLine is shifted by the line's x0, and its baseline sits
            // at y0 plus ascent plus i line spacings.
            run.baselineStart = QPointF(x0 + run.baselineStart.x(), y0 + ascent + i * spacing);
            fitted.runs.append(run);
        }
    }
    out = fitted;
    return true;
}

} // namespace

QFont packFont(int px, bool bold, bool underline) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setUnderline(underline);
    // Kerning is on when measuring and when drawing alike, so the widths from measureLine match
    // the drawn text.
    f.setKerning(true);
    // Grey-scale edges on the picture's own background; only vertical hinting, so that widths
    // are the font's design widths and do not depend on the machine's hinting settings.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

bool checkPackFont(QString& error) {
    for (const bool bold : {false, true}) {
        // Resolves both weights and compares the family the system actually chose. The bold check
        // refuses a family that has no real bold face.
        const QFontInfo info(packFont(13, bold));
        if (info.family() != QLatin1String("Liberation Sans") &&
            info.family() != QLatin1String("Arial")) {
            error = QStringLiteral("the font \"Arial\" resolves to \"%1\", not to Liberation Sans "
                                   "or Arial (install fonts-liberation2)")
                        .arg(info.family());
            return false;
        }
        if (info.bold() != bold) {
            error = QStringLiteral("the font \"%1\" has no %2 face")
                        .arg(info.family(), bold ? "bold" : "regular");
            return false;
        }
    }
    return true;
}

char32_t unsupportedCharacter(const QString& text) {
    // The font's own glyphs only: a glyph borrowed from a fallback font would look different
    // on every machine.
    const QRawFont regular = QRawFont::fromFont(packFont(13, false));
    const QRawFont bold = QRawFont::fromFont(packFont(13, true));
    // toUcs4 yields whole code points, so characters outside the Basic Multilingual Plane are
    // checked as one character. Newlines are skipped because they only split paragraphs.
    for (const char32_t c : text.toUcs4()) {
        if (c != U'\n' && (!regular.supportsCharacter(c) || !bold.supportsCharacter(c))) {
            return c;
        }
    }
    return 0;
}

bool fitText(const QString& text, const TextStyle& style, const QRect& rect, int minPx,
             FittedText& out, QString& why, int maxPx) {
    const QList<Paragraph> paragraphs = splitWords(text, style);
    // maxPx can lower the start size but never raise it: with a style px of 13, maxPx 11 starts at
    // 11 and maxPx 20 starts at 13.
    const int startPx = maxPx > 0 ? std::min(maxPx, style.px) : style.px;
    // Counts downwards, so the first size that succeeds is the largest one that fits.
    for (int px = startPx; px >= minPx; --px) {
        if (layoutAt(paragraphs, style, rect, px, out, why)) {
            return true;
        }
    }
    // why still holds the reason from the last size tried, which is wrapped with the slot's size
    // and the minimum.
    why = QStringLiteral("does not fit its %1x%2 slot even at %3 px: %4")
              .arg(rect.width())
              .arg(rect.height())
              .arg(minPx)
              .arg(why);
    return false;
}

} // namespace langpack
