// A small layout with one picture of each kind, for the tests of the tool's parts.
#pragma once

#include "layout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace langpack::test {

// The shared layout for the tests: a text picture with a strip kept clear on its right, two
// buttons that take everything from template btn except their style, and a step list with three
// slots and current 2. It is parsed afresh on every call, so each test may change its own copy.
inline QJsonObject fixtureLayoutJson() {
    static const char* const json = R"({
      "minFontPx": 11,
      "colors": {
        "content": "#CCDFE9", "footer": "#DCE8EF", "side": "#F2F7FA", "body": "#333333",
        "white": "#FFFFFF", "brand": "#00518C", "brandLight": "#2C7DBA", "brandDark": "#003A66",
        "overTop": "#4AA6E8", "overBottom": "#0C6DB8", "accent": "#F39200", "muted": "#5F6E7A",
        "shadow": "#A7C3D3", "currentBand": "#DCEAF4"
      },
      "textStyles": {
        "body":   { "px": 13, "color": "body", "leadBold": true },
        "button": { "px": 13, "bold": true, "color": "white", "align": "center", "valign": "center", "wrap": false },
        "step":   { "px": 13, "color": "muted", "valign": "center", "wrap": false }
      },
      "templates": {
        "btn": { "size": [70, 26], "background": "footer", "slots": [ { "rect": [6, 1, 58, 24], "text": "button" } ] }
      },
      "pictures": {
        "TXT": { "size": [200, 60], "background": "content", "keepClear": [ [150, 0, 50, 60] ],
                 "slots": [ { "rect": [4, 4, 140, 50], "text": "body" } ] },
        "BTN": { "template": "btn", "style": "button" },
        "BTNOVER": { "template": "btn", "style": "buttonOver" },
        "LIST": { "size": [183, 70], "background": "side", "style": "stepList", "current": 2, "slots": [
          { "rect": [31, 3, 150, 20], "text": "step" },
          { "rect": [31, 25, 150, 20], "text": "step" },
          { "rect": [31, 47, 150, 20], "text": "step" } ] }
      }
    })";
    // Malformed JSON here would give an empty object, since the document would not be an object.
    return QJsonDocument::fromJson(json).object();
}

inline QByteArray toBytes(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

// A parse failure is recorded as a non-fatal test failure together with its reason, and the test
// then goes on with whatever the layout holds.
inline Layout fixtureLayout() {
    Layout layout;
    QString error;
    EXPECT_TRUE(parseLayout(toBytes(fixtureLayoutJson()), layout, error)) << error.toStdString();
    return layout;
}

} // namespace langpack::test
