// Picture layout of the language packs: sizes, looks, background colours and text slots,
// read from lang/layout.json.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace langpack {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct TextStyle {
    int px = 13;
    bool bold = false;
    bool leadBold = false; // the first sentence bold, the rest regular
    bool underline = false;
    bool wrap = true;
    QColor color;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
};

// What is drawn under the texts. Plain pictures hold only text.
enum class PictureStyle { Plain, Button, ButtonOver, BigButton, BigButtonOver, StepList };

struct TextSlot {
    QRect rect;
    QString styleName;
    TextStyle style;
};

struct Picture {
    QString name;
    QSize size;
    PictureStyle style = PictureStyle::Plain;
    QColor background;
    int current = 0; // step lists: the highlighted slot, 1-based
    QList<TextSlot> textSlots;
    QList<QRect> keepClear; // areas where the program places controls
};

struct Layout {
    int minPx = 11;
    QHash<QString, QColor> colors;
    QList<Picture> pictures; // sorted by name

    const Picture* find(const QString& name) const;
    QColor color(const QString& name) const { return colors.value(name); }
};

// Colours that the picture styles need besides the ones the slots name.
inline const QStringList& faceColorNames() {
    static const QStringList names{"brand",  "brandLight", "brandDark", "overTop",     "overBottom",
                                   "accent", "muted",      "shadow",    "currentBand", "white"};
    return names;
}

bool parseLayout(const QByteArray& json, Layout& out, QString& error);
bool loadLayout(const QString& path, Layout& out, QString& error);

} // namespace langpack
