/*
 * Reads a language's texts from a JSON object into a map from picture name to a list of strings,
 * and checks that map against the layout. parseTexts accepts either a single string, meaning one
 * slot, or an array of strings for each name. loadTexts reads the file and puts the path in front
 * of any error. checkTexts runs once both the layout and the texts are loaded and stops at the
 * first problem it finds, naming the language and the picture.
 */
#include "texts.h"

#include "textfit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace langpack {

bool parseTexts(const QByteArray& json, Texts& out, QString& error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A syntax error and valid JSON whose top level is not an object, such as an array, both fail
    // here.
    if (!doc.isObject()) {
        error = QStringLiteral("texts are not a JSON object (%1 at offset %2)")
                    .arg(pe.errorString())
                    .arg(pe.offset);
        return false;
    }
    // The result is built locally and copied into out only after every entry has passed, so out
    // keeps its old value on failure.
    Texts texts;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        QStringList list;
        if (it.value().isString()) {
            list.append(it.value().toString());
        } else if (it.value().isArray()) {
            for (const auto& v : it.value().toArray()) {
                if (!v.isString()) {
                    // A single non-string element empties the list, so a mixed array fails in the
                    // same way as a wrong type. An empty array also stays empty and is refused.
                    list.clear();
                    break;
                }
                list.append(v.toString());
            }
        }
        if (list.isEmpty()) {
            error =
                QStringLiteral("%1: the text must be a string or a list of strings").arg(it.key());
            return false;
        }
        texts.insert(it.key(), list);
    }
    out = texts;
    return true;
}

bool loadTexts(const QString& path, Texts& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (!parseTexts(f.readAll(), out, error)) {
        // The path is put in front of the message parseTexts set, so the error names the file and
        // the key.
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

bool checkTexts(const Layout& layout, const Texts& texts, const QString& lang, QString& error) {
    // Unknown names are refused before any picture is checked, so such an error comes first even
    // when other texts are also wrong.
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (layout.find(it.key()) == nullptr) {
            error = QStringLiteral("%1: %2: no such picture in the layout").arg(lang, it.key());
            return false;
        }
    }
    for (const Picture& p : layout.pictures) {
        // Puts the language and the picture name in front of the message and returns false, so
        // each check can simply return fail(...).
        const auto fail = [&](const QString& what) {
            error = QStringLiteral("%1: %2: %3").arg(lang, p.name, what);
            return false;
        };
        if (!texts.contains(p.name)) {
            return fail("no text");
        }
        const QStringList& list = texts.value(p.name);
        if (list.size() != p.textSlots.size()) {
            return fail(
                QStringLiteral("%1 texts for %2 slots").arg(list.size()).arg(p.textSlots.size()));
        }
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Text made only of whitespace counts as empty, so " " is refused just like "".
            if (list[i].trimmed().isEmpty()) {
                return fail(QStringLiteral("slot %1: empty text").arg(i + 1));
            }
            if (const char32_t c = unsupportedCharacter(list[i]); c != 0) {
                // The code point is printed in hexadecimal, padded to at least four digits with
                // lowercase letters, for example U+4e2d.
                return fail(QStringLiteral("slot %1: the font has no character U+%2")
                                .arg(i + 1)
                                .arg(static_cast<uint>(c), 4, 16, QChar('0')));
            }
        }
    }
    return true;
}

} // namespace langpack
