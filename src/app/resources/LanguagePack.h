// A language pack: one file per language holding every localised picture by name, with
// the text each picture shows. The file is a Qt binary resource file; it is checked in
// full before use, so a corrupt or truncated file is refused instead of read out of bounds.
// A pack file is mapped into memory, as Qt maps resource files: like the program's own
// files, it must not be rewritten in place while the program runs (an upgrade replaces it
// with a new file, which is safe).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace quvo {

class LanguagePack {
public:
    ~LanguagePack();
    LanguagePack(const LanguagePack&) = delete;
    LanguagePack& operator=(const LanguagePack&) = delete;

    // Loads and registers the pack at `path`; nullptr when the file is missing, unreadable
    // or not a well-formed pack.
    static std::unique_ptr<LanguagePack> Load(const QString& path);
    // The same for the contents of a pack file already in memory.
    static std::unique_ptr<LanguagePack> FromData(QByteArray data);

    // True when `data` is a well-formed resource file whose every entry lies inside it.
    static bool IsWellFormed(const QByteArray& data);

    // Resource paths of a picture and of its text, by full resource name (e.g. BTNNEXTEN).
    QString picturePath(const QString& name) const;
    QString textPath(const QString& name) const;

private:
    LanguagePack(QByteArray data, QString root);

    std::unique_ptr<QFile> file_; // the mapped file, when the pack was loaded from one
    QByteArray data_; // registered in place: must outlive the registration
    QString root_;
};

// File name of the pack of a language (1 English ... 5 Spanish), e.g. "ResEN.rcc".
QString LanguagePackFileName(int language);
// Suffix of a language's picture names, e.g. "EN".
const char* LanguageSuffix(int language);
// Folder the packs are looked for in: $QUVO_LANG_DIR (with file capabilities only a folder
// owned and writable only by root), else the program's own folder.
QString LanguagePackDir();

} // namespace quvo
