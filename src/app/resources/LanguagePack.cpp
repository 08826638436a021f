/*
 * Loads a language pack, a compiled Qt resource file, and registers it under a root of its own so
 * that its pictures and texts are reached by resource paths. IsWellFormed walks the whole file
 * before Qt reads it. Load maps the file and FromData registers the bytes, which the pack keeps
 * alive until its destructor unregisters them. The free functions choose the pack's file name and
 * folder.
 */
#include "app/resources/LanguagePack.h"

#include "base/TrustedSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QSet>
#include <QtEndian>
#include <atomic>
#include <vector>

namespace quvo {
namespace {

constexpr quint16 kDirectoryFlag = 0x02;

quint32 Read32(const QByteArray& d, qsizetype at) {
    return qFromBigEndian<quint32>(d.constData() + at);
}
quint16 Read16(const QByteArray& d, qsizetype at) {
    return qFromBigEndian<quint16>(d.constData() + at);
}
bool Fits(const QByteArray& d, quint64 at, quint64 length) {
    // Checks at + length <= size without adding, so large offsets cannot wrap: with size 100, at
    // 96 and length 8, 8 > 4 fails.
    return at <= static_cast<quint64>(d.size()) && length <= static_cast<quint64>(d.size()) - at;
}

} // namespace

bool LanguagePack::IsWellFormed(const QByteArray& d) {
    // Header: "qres", version, tree offset, data offset, names offset [, flags].
    if (d.size() < 20 || !d.startsWith("qres"))
        return false;
    const quint32 version = Read32(d, 4);
    if (version < 1 || version > 3)
        return false;
    if (version >= 3 && d.size() < 24)
        return false;
    const quint64 tree = Read32(d, 8);
    const quint64 data = Read32(d, 12);
    const quint64 names = Read32(d, 16);
    const quint64 nodeSize = version >= 2 ? 22 : 14;
    if (!Fits(d, tree, nodeSize) || !Fits(d, data, 0) || !Fits(d, names, 0))
        return false;
    // A node index at or past this count would read beyond the end: size 200, tree 24 and version
    // 2 give 176 / 22 = 8 nodes.
    const quint64 nodeCount = (static_cast<quint64>(d.size()) - tree) / nodeSize;

    // Walk the tree from the root; every node, name and data block must lie in the file,
    // and no node may be reached twice (no cycles).
    std::vector<bool> seen(nodeCount, false);
    std::vector<quint64> pending{0};
    while (!pending.empty()) {
        const quint64 index = pending.back();
        pending.pop_back();
        // Each node is marked when first reached and a second arrival fails, so the walk ends
        // after at most nodeCount nodes.
        if (index >= nodeCount || seen[index])
            return false;
        seen[index] = true;
        const qsizetype node = static_cast<qsizetype>(tree + index * nodeSize);
        const quint64 nameAt = names + Read32(d, node);
        const quint16 flags = Read16(d, node + 4);
        // The root (index 0) has no name to check.
        if (index != 0) {
            if (!Fits(d, nameAt, 6))
                return false;
            const quint64 nameLength = Read16(d, static_cast<qsizetype>(nameAt));
            if (!Fits(d, nameAt + 6, nameLength * 2))
                return false;
        }
        if (flags & kDirectoryFlag) {
            const quint64 count = Read32(d, node + 6);
            const quint64 first = Read32(d, node + 10);
            // Written as first > nodeCount - count so that no sum can overflow: with nodeCount 8
            // and count 3, first may be at most 5.
            if (count > nodeCount || first > nodeCount - count)
                return false;
            // A look-up finds an entry by its name among its siblings: two siblings of one
            // name (a damaged name offset) would hand out the other one's data.
            QSet<QByteArray> siblingNames;
            for (quint64 i = 0; i < count; ++i) {
                const qsizetype child = static_cast<qsizetype>(tree + (first + i) * nodeSize);
                const quint64 childName = names + Read32(d, child);
                if (!Fits(d, childName, 6))
                    return false;
                const quint64 length = Read16(d, static_cast<qsizetype>(childName));
                if (!Fits(d, childName + 6, length * 2))
                    return false;
                const QByteArray name = d.mid(static_cast<qsizetype>(childName + 6),
                                              static_cast<qsizetype>(length * 2));
                if (siblingNames.contains(name))
                    return false;
                siblingNames.insert(name);
                pending.push_back(first + i);
            }
        } else {
            // A file's data block is a 32-bit size followed by that many bytes.
            const quint64 blockAt = data + Read32(d, node + 10);
            if (!Fits(d, blockAt, 4))
                return false;
            const quint64 blockSize = Read32(d, static_cast<qsizetype>(blockAt));
            if (!Fits(d, blockAt + 4, blockSize))
                return false;
        }
    }
    return true;
}

std::unique_ptr<LanguagePack> LanguagePack::Load(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // Mapped rather than read: no copy of the whole file into fresh memory.
    const qint64 size = file->size();
    // A private mapping, so writes through it never reach the file; an empty file or a failed map
    // falls back to a copied read.
    const uchar* mapped = size > 0 ? file->map(0, size, QFileDevice::MapPrivateOption) : nullptr;
    if (mapped == nullptr)
        return FromData(file->readAll());
    std::unique_ptr<LanguagePack> pack =
        FromData(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
    if (pack != nullptr)
        pack->file_ = std::move(file);
    return pack;
}

std::unique_ptr<LanguagePack> LanguagePack::FromData(QByteArray data) {
    if (!IsWellFormed(data))
        return nullptr;
    // The counter gives each pack a distinct root, so packs loaded side by side never register
    // under one name; being atomic, it never hands two threads the same number.
    static std::atomic<int> serial{0};
    QString root = QStringLiteral("/quvo-pack-%1").arg(++serial);
    std::unique_ptr<LanguagePack> pack(new LanguagePack(std::move(data), std::move(root)));
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(pack->data_.constData()),
                                     pack->root_)) {
        // Cleared so the destructor does not unregister what was never registered.
        pack->root_.clear();
        return nullptr;
    }
    return pack;
}

LanguagePack::LanguagePack(QByteArray data, QString root)
    : data_(std::move(data)), root_(std::move(root)) {}

LanguagePack::~LanguagePack() {
    if (!root_.isEmpty())
        QResource::unregisterResource(reinterpret_cast<const uchar*>(data_.constData()), root_);
}

QString LanguagePack::picturePath(const QString& name) const {
    // Root "/quvo-pack-1" and name "IDP1MSGEN" give ":/quvo-pack-1/res/IDP1MSGEN".
    return QStringLiteral(":%1/res/%2").arg(root_, name);
}

QString LanguagePack::textPath(const QString& name) const {
    return QStringLiteral(":%1/text/%2").arg(root_, name);
}

const char* LanguageSuffix(int language) {
    switch (language) {
    case 2:
        return "FR";
    case 3:
        return "GE";
    case 4:
        return "IT";
    case 5:
        return "SP";
    default:
        // Any number not listed, 1 included, gives "EN"; 3 gives "GE" and so the file name
        // "ResGE.rcc".
        return "EN";
    }
}

QString LanguagePackFileName(int language) {
    return QStringLiteral("Res%1.rcc").arg(QLatin1String(LanguageSuffix(language)));
}

QString LanguagePackDir() {
    // A pack folder of the caller's choice only where it cannot feed the program's
    // capabilities a crafted file (see TrustedSetting.h).
    const std::string dir = TrustedPathSetting("QUVO_LANG_DIR");
    // An empty setting falls back to the folder that holds the executable.
    if (!dir.empty())
        return QString::fromStdString(dir);
    return QCoreApplication::applicationDirPath();
}

} // namespace quvo
