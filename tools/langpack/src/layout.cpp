/*
 * Reads the layout JSON into a Layout in a fixed order: the minimum font size, then named #RRGGBB
 * colours, then text styles, then pictures, each built from an optional template merged with its
 * own keys. The order matters because styles and pictures resolve colour names through the colours
 * already stored, and slots resolve style names through the styles map. Every check writes a
 * message into error and stops at the first problem. parseLayout fills a local Layout and copies
 * it to out only when everything passed, so out is left untouched on failure.
 */
#include "layout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace langpack {

namespace {

// Accepts only a JSON array of exactly four integral numbers, read as x, y, width, height. [0, 0,
// 40, 12.5] fails on the fraction. [0, 0, 0, 12] fails on the zero width, though out has already
// been assigned by then.
bool readRect(const QJsonValue& v, QRect& out) {
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 4) {
        return false;
    }
    for (const auto& n : a) {
        if (!n.isDouble() || n.toDouble() != static_cast<int>(n.toDouble())) {
            return false;
        }
    }
    out = QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
    return out.width() > 0 && out.height() > 0;
}

// A literal must be exactly seven characters, as in #1A2B3C, so a three-digit form is rejected
// even when QColor accepts it. Anything else is looked up as a colour name, so colours must be
// read before any style or picture that names one.
bool readColor(const Layout& layout, const QJsonValue& v, QColor& out) {
    const QString s = v.toString();
    if (s.startsWith('#')) {
        out = QColor::fromString(s);
        return s.size() == 7 && out.isValid();
    }
    if (!layout.colors.contains(s)) {
        return false;
    }
    out = layout.colors.value(s);
    return true;
}

// px is required and must reach layout.minPx. The flags default to off except wrap, which defaults
// to on, and align and valign default to left and top. So an object with only px and color is a
// valid style.
bool readStyle(const Layout& layout, const QString& name, const QJsonObject& o, TextStyle& st,
               QString& error) {
    const auto fail = [&](const QString& what) {
        error = QStringLiteral("text style %1: %2").arg(name, what);
        return false;
    };
    if (!o.value("px").isDouble()) {
        return fail("px missing");
    }
    st.px = o.value("px").toInt();
    if (st.px < layout.minPx) {
        return fail(QStringLiteral("px %1 is below the minimum %2").arg(st.px).arg(layout.minPx));
    }
    st.bold = o.value("bold").toBool(false);
    st.leadBold = o.value("leadBold").toBool(false);
    st.underline = o.value("underline").toBool(false);
    st.wrap = o.value("wrap").toBool(true);
    if (!readColor(layout, o.value("color"), st.color)) {
        return fail("unknown colour");
    }
    const QString align = o.value("align").toString("left");
    if (align == "left") {
        st.align = HAlign::Left;
    } else if (align == "center") {
        st.align = HAlign::Center;
    } else if (align == "right") {
        st.align = HAlign::Right;
    } else {
        return fail("align must be left, center or right");
    }
    const QString valign = o.value("valign").toString("top");
    if (valign == "top") {
        st.valign = VAlign::Top;
    } else if (valign == "center") {
        st.valign = VAlign::Center;
    } else if (valign == "bottom") {
        st.valign = VAlign::Bottom;
    } else {
        return fail("valign must be top, center or bottom");
    }
    return true;
}

// Maps the style strings of the JSON to PictureStyle; the caller passes "plain" when the key is
// absent.
bool readPictureStyle(const QString& s, PictureStyle& out) {
    static const QHash<QString, PictureStyle> styles{
        {"plain", PictureStyle::Plain},
        {"button", PictureStyle::Button},
        {"buttonOver", PictureStyle::ButtonOver},
        {"bigButton", PictureStyle::BigButton},
        {"bigButtonOver", PictureStyle::BigButtonOver},
        {"stepList", PictureStyle::StepList},
    };
    if (!styles.contains(s)) {
        return false;
    }
    out = styles.value(s);
    return true;
}

// A picture's own keys override those of the template it names.
QJsonObject resolveTemplate(const QJsonObject& templates, const QJsonObject& picture,
                            QString& error) {
    const QString t = picture.value("template").toString();
    if (t.isEmpty()) {
        return picture;
    }
    if (!templates.contains(t)) {
        error = QStringLiteral("unknown template %1").arg(t);
        return {};
    }
    // The merge is shallow: a picture that gives its own slots replaces the template's whole list
    // rather than editing single slots. Only one level is resolved, and the picture's template key
    // overwrites any that the template carries.
    QJsonObject merged = templates.value(t).toObject();
    for (auto it = picture.begin(); it != picture.end(); ++it) {
        merged.insert(it.key(), it.value());
    }
    return merged;
}

// The checks run in an order the later ones depend on. Size comes first because the whole-picture
// rectangle is built from it. keepClear is read before the slots, so each slot is tested against
// every keepClear area. Each slot stores its own copy of the named style.
bool readPicture(const Layout& layout, const QHash<QString, TextStyle>& styles, const QString& name,
                 const QJsonObject& o, Picture& p, QString& error) {
    const auto fail = [&](const QString& what) {
        error = QStringLiteral("picture %1: %2").arg(name, what);
        return false;
    };
    p.name = name;
    const QJsonArray size = o.value("size").toArray();
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0) {
        return fail("size must be [width, height]");
    }
    p.size = QSize(size[0].toInt(), size[1].toInt());
    if (!readPictureStyle(o.value("style").toString("plain"), p.style)) {
        return fail("unknown style " + o.value("style").toString());
    }
    if (!readColor(layout, o.value("background"), p.background)) {
        return fail("unknown background colour");
    }
    const QRect whole(QPoint(0, 0), p.size);
    // With a height of 60 this is (0, 59), the pixel that no slot rectangle may cover.
    const QPoint bottomLeft(0, p.size.height() - 1);
    for (const auto& v : o.value("keepClear").toArray()) {
        QRect r;
        if (!readRect(v, r) || !whole.contains(r)) {
            return fail("keepClear rectangles must lie inside the picture");
        }
        p.keepClear.append(r);
    }
    const QJsonArray slotList = o.value("slots").toArray();
    if (slotList.isEmpty()) {
        return fail("no text slots");
    }
    for (qsizetype i = 0; i < slotList.size(); ++i) {
        const QJsonObject s = slotList[i].toObject();
        TextSlot slot;
        const QString where = QStringLiteral("slot %1: ").arg(i + 1);
        if (!readRect(s.value("rect"), slot.rect)) {
            return fail(where + "rect must be [x, y, width, height]");
        }
        if (!whole.contains(slot.rect)) {
            return fail(where + "rect leaves the picture");
        }
        // The program takes the bottom-left pixel as the transparent colour.
        if (slot.rect.contains(bottomLeft)) {
            return fail(where + "rect covers the bottom-left pixel");
        }
        for (const QRect& k : std::as_const(p.keepClear)) {
            if (slot.rect.intersects(k)) {
                return fail(where + "rect overlaps a keepClear area");
            }
        }
        slot.styleName = s.value("text").toString();
        if (!styles.contains(slot.styleName)) {
            return fail(where + "unknown text style " + slot.styleName);
        }
        slot.style = styles.value(slot.styleName);
        p.textSlots.append(slot);
    }
    // current is read only for step lists and is 1-based: with three slots, 1 to 3 pass, while a
    // missing value, read as 0, fails.
    if (p.style == PictureStyle::StepList) {
        p.current = o.value("current").toInt(0);
        if (p.current < 1 || p.current > p.textSlots.size()) {
            return fail("current must name one of the slots");
        }
    }
    return true;
}

} // namespace

// Linear search by name. The returned pointer points into pictures and stays usable only while
// that list is not changed.
const Picture* Layout::find(const QString& name) const {
    const auto it = std::find_if(pictures.begin(), pictures.end(),
                                 [&](const Picture& p) { return p.name == name; });
    return it == pictures.end() ? nullptr : &*it;
}

bool parseLayout(const QByteArray& json, Layout& out, QString& error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        error = QStringLiteral("layout is not a JSON object (%1 at offset %2)")
                    .arg(pe.errorString())
                    .arg(pe.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    Layout layout;
    // 11 px is both the default and the lowest minimum accepted.
    layout.minPx = root.value("minFontPx").toInt(11);
    if (layout.minPx < 11) {
        error = "minFontPx must be at least 11";
        return false;
    }
    const QJsonObject colors = root.value("colors").toObject();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        const QString s = it.value().toString();
        const QColor c = QColor::fromString(s);
        if (!s.startsWith('#') || s.size() != 7 || !c.isValid()) {
            error = QStringLiteral("colour %1 must be #RRGGBB").arg(it.key());
            return false;
        }
        layout.colors.insert(it.key(), c);
    }
    // Buttons and step lists look these colours up by name when drawn, so each must be defined
    // even if no slot uses it.
    for (const QString& n : faceColorNames()) {
        if (!layout.colors.contains(n)) {
            error = QStringLiteral("colour %1 missing").arg(n);
            return false;
        }
    }
    QHash<QString, TextStyle> styles;
    const QJsonObject styleObjs = root.value("textStyles").toObject();
    for (auto it = styleObjs.begin(); it != styleObjs.end(); ++it) {
        TextStyle st;
        if (!readStyle(layout, it.key(), it.value().toObject(), st, error)) {
            return false;
        }
        styles.insert(it.key(), st);
    }
    const QJsonObject templates = root.value("templates").toObject();
    const QJsonObject pictures = root.value("pictures").toObject();
    if (pictures.isEmpty()) {
        error = "layout has no pictures";
        return false;
    }
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        // resolveTemplate reports failure by returning an empty object. Its message gets the
        // picture name prepended here, whereas readPicture adds its own prefix.
        const QJsonObject o = resolveTemplate(templates, it.value().toObject(), error);
        if (o.isEmpty()) {
            error = QStringLiteral("picture %1: %2").arg(it.key(), error);
            return false;
        }
        Picture p;
        if (!readPicture(layout, styles, it.key(), o, p, error)) {
            return false;
        }
        layout.pictures.append(p);
    }
    // QJsonObject iterates its keys in sorted order, so the list is sorted by name.
    out = layout;
    return true;
}

bool loadLayout(const QString& path, Layout& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (!parseLayout(f.readAll(), out, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

} // namespace langpack
