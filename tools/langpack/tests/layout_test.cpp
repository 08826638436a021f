/*
 * Tests how the layout is parsed and how texts are checked, using the shared fixture. The helpers
 * copy the fixture JSON and replace either a whole picture or the rect of its first slot. Each
 * LayoutErrors case changes the fixture in one way and expects parseLayout to fail with a message
 * that contains the given phrase. The other tests check that template keys and a picture's own
 * keys combine, and that checkTexts and parseTexts accept good input and report bad input with the
 * language and the picture named first.
 */
#include "fixture.h"
#include "texts.h"

#include <QJsonArray>
#include <functional>

namespace langpack {
namespace {

using test::fixtureLayout;
using test::fixtureLayoutJson;
using test::toBytes;

// A missing picture gives an empty object rather than an error.
QJsonObject picture(const QJsonObject& root, const QString& name) {
    return root.value("pictures").toObject().value(name).toObject();
}

// root is taken by value, so the caller's JSON stays as it was and the changed copy is returned.
QJsonObject withPicture(QJsonObject root, const QString& name, const QJsonObject& p) {
    QJsonObject pictures = root.value("pictures").toObject();
    pictures.insert(name, p);
    root.insert("pictures", pictures);
    return root;
}

// Changes only the first slot. Pictures whose slots come from a template, such as BTN, have none
// of their own, so the helper records a failure and returns root unchanged.
QJsonObject withSlotRect(const QJsonObject& root, const QString& name, QJsonArray rect) {
    QJsonObject p = picture(root, name);
    QJsonArray slotList = p.value("slots").toArray();
    if (slotList.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << " has no slots of its own";
        return root;
    }
    QJsonObject s = slotList[0].toObject();
    s.insert("rect", rect);
    slotList[0] = s;
    p.insert("slots", slotList);
    return withPicture(root, name, p);
}

struct LayoutCase {
    const char* name;
    std::function<QJsonObject(QJsonObject)> mutate;
    const char* expect; // part of the error message
};

// gtest prints parameters through PrintTo, so failure reports show the case's name rather than its
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutErrors : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutErrors, AreRefusedWithTheReason) {
    Layout layout;
    QString error;
    EXPECT_FALSE(parseLayout(toBytes(GetParam().mutate(fixtureLayoutJson())), layout, error));
    // The expected text only has to appear somewhere in the error.
    EXPECT_TRUE(error.contains(GetParam().expect)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutErrors,
    ::testing::Values(
        LayoutCase{"slotOnBottomLeftPixel",
                   [](QJsonObject r) {
                       // In the 200x60 picture, rows 30 to 59 at x 0 reach the bottom row, so the
                       // slot covers the bottom-left pixel.
                       return withSlotRect(r, "TXT", {0, 30, 100, 30});
                   },
                   "picture TXT: slot 1: rect covers the bottom-left pixel"},
        LayoutCase{"slotOverKeepClear",
                   [](QJsonObject r) {
                       // 4 + 150 = 154 runs past x 150, where the keepClear strip begins.
                       return withSlotRect(r, "TXT", {4, 4, 150, 40});
                   },
                   "picture TXT: slot 1: rect overlaps a keepClear area"},
        LayoutCase{"slotOutsidePicture",
                   [](QJsonObject r) {
                       // 31 + 160 = 191 is wider than the picture's 183 pixels.
                       return withSlotRect(r, "LIST", {31, 3, 160, 20});
                   },
                   "picture LIST: slot 1: rect leaves the picture"},
        LayoutCase{"unknownTextStyle",
                   [](QJsonObject r) {
                       QJsonObject p = picture(r, "TXT");
                       p.insert("slots", QJsonArray{QJsonObject{{"rect", QJsonArray{4, 4, 100, 20}},
                                                                {"text", "nope"}}});
                       return withPicture(r, "TXT", p);
                   },
                   "unknown text style nope"},
        LayoutCase{"unknownTemplate",
                   [](QJsonObject r) {
                       // BTN is replaced completely, so only the unknown template name remains.
                       return withPicture(r, "BTN", QJsonObject{{"template", "gone"}});
                   },
                   "picture BTN: unknown template gone"},
        LayoutCase{"fontBelowMinimum",
                   [](QJsonObject r) {
                       QJsonObject styles = r.value("textStyles").toObject();
                       QJsonObject body = styles.value("body").toObject();
                       // 10 lies below the fixture's minFontPx of 11.
                       body.insert("px", 10);
                       styles.insert("body", body);
                       r.insert("textStyles", styles);
                       return r;
                   },
                   "px 10 is below the minimum 11"},
        LayoutCase{"stepListWithoutCurrent",
                   [](QJsonObject r) {
                       QJsonObject p = picture(r, "LIST");
                       // The list has three slots, so 4 names none of them.
                       p.insert("current", 4);
                       return withPicture(r, "LIST", p);
                   },
                   "picture LIST: current must name one of the slots"},
        LayoutCase{"faceColourMissing",
                   [](QJsonObject r) {
                       QJsonObject c = r.value("colors").toObject();
                       c.remove("accent");
                       r.insert("colors", c);
                       return r;
                   },
                   "colour accent missing"},
        LayoutCase{"badColour",
                   [](QJsonObject r) {
                       QJsonObject c = r.value("colors").toObject();
                       // A colour name instead of the #RRGGBB form is refused.
                       c.insert("content", "blue");
                       r.insert("colors", c);
                       return r;
                   },
                   "colour content must be #RRGGBB"}),
    [](const auto& info) { return std::string(info.param.name); });

// BTNOVER gives only a template and a style of its own, so its size, background and slot must come
// from template btn, and the slot's alignment from the button text style.
TEST(Layout, TemplatesAndOwnKeysCombine) {
    const Layout layout = fixtureLayout();
    // Four pictures: templates do not count as pictures.
    ASSERT_EQ(layout.pictures.size(), 4);
    const Picture* over = layout.find("BTNOVER");
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->size, QSize(70, 26));
    EXPECT_EQ(over->style, PictureStyle::ButtonOver);
    EXPECT_EQ(over->background, QColor("#DCE8EF"));
    ASSERT_EQ(over->textSlots.size(), 1);
    EXPECT_EQ(over->textSlots[0].style.align, HAlign::Center);
}

// One non-empty text for each slot of all four fixture pictures, in characters the font has.
Texts goodTexts() {
    return Texts{{"TXT", {"Some text."}},
                 {"BTN", {"Next"}},
                 {"BTNOVER", {"Next"}},
                 {"LIST", {"One", "Two", "Three"}}};
}

struct TextsCase {
    const char* name;
    std::function<void(Texts&)> mutate;
    const char* expect;
};

void PrintTo(const TextsCase& c, std::ostream* os) {
    *os << c.name;
}

class TextErrors : public ::testing::TestWithParam<TextsCase> {};

TEST_P(TextErrors, NameTheLanguageAndThePicture) {
    Texts texts = goodTexts();
    GetParam().mutate(texts);
    QString error;
    EXPECT_FALSE(checkTexts(fixtureLayout(), texts, "FR", error));
    // startsWith makes sure the language and the picture come first in the message.
    EXPECT_TRUE(error.startsWith(GetParam().expect)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextErrors,
    ::testing::Values(
        TextsCase{"missingText", [](Texts& t) { t.remove("BTNOVER"); }, "FR: BTNOVER: no text"},
        TextsCase{"unknownName", [](Texts& t) { t.insert("BTNNEXTT", {"x"}); },
                  "FR: BTNNEXTT: no such picture"},
        TextsCase{"tooFewSlots",
                  [](Texts& t) {
                      t["LIST"] = {"One", "Two"};
                  },
                  "FR: LIST: 2 texts for 3 slots"},
        TextsCase{"tooManySlots",
                  [](Texts& t) {
                      t["BTN"] = {"Next", "Back"};
                  },
                  "FR: BTN: 2 texts for 1 slots"},
        TextsCase{"emptyText",
                  [](Texts& t) {
                      // A single space is whitespace only and counts as an empty second slot.
                      t["LIST"] = {"One", " ", "Three"};
                  },
                  "FR: LIST: slot 2: empty text"},
        TextsCase{"characterNotInFont", [](Texts& t) { t["TXT"] = {QString::fromUtf8("中")}; },
                  "FR: TXT: slot 1: the font has no character U+4e2d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Texts, GoodTextsPass) {
    QString error;
    EXPECT_TRUE(checkTexts(fixtureLayout(), goodTexts(), "FR", error)) << error.toStdString();
}

TEST(Texts, ParseTakesStringsAndListsOfStrings) {
    Texts texts;
    QString error;
    ASSERT_TRUE(parseTexts(R"({"A": "x", "B": ["y", "z"]})", texts, error));
    EXPECT_EQ(texts.value("A"), QStringList{"x"});
    EXPECT_EQ(texts.value("B"), (QStringList{"y", "z"}));
    // A number is neither a string nor a list, and the error begins with its key.
    EXPECT_FALSE(parseTexts(R"({"A": 3})", texts, error));
    EXPECT_TRUE(error.startsWith("A: ")) << error.toStdString();
    EXPECT_FALSE(parseTexts(R"({"A": ["y", 3]})", texts, error));
    // Truncated JSON fails at parsing.
    EXPECT_FALSE(parseTexts("{", texts, error));
}

} // namespace
} // namespace langpack
