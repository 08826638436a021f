// The texts of one language: for every picture name one string per text slot, read from
// lang/XX.json.
#pragma once

#include "layout.h"

#include <QMap>
#include <QStringList>

namespace langpack {

using Texts = QMap<QString, QStringList>;

// The five languages and their name suffixes.
inline const QStringList& languageCodes() {
    static const QStringList codes{"EN", "FR", "GE", "IT", "SP"};
    return codes;
}

bool parseTexts(const QByteArray& json, Texts& out, QString& error);
bool loadTexts(const QString& path, Texts& out, QString& error);

// Every picture has exactly one non-empty text per slot, in characters the font has, and
// every text belongs to a picture. Errors name the language and the picture.
bool checkTexts(const Layout& layout, const Texts& texts, const QString& lang, QString& error);

} // namespace langpack
