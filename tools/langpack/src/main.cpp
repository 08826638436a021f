// quvo-langpack: renders the pictures of a language pack, or an SVG file to a picture.
#include "pack.h"

#include <QGuiApplication>
#include <cstdio>

namespace {

// There are two modes: building a whole pack, or rendering one SVG file. usageError prints this
// text after its message.
const char* const usage =
    "usage:\n"
    "  quvo-langpack --lang XX --layout layout.json --texts XX.json --out DIR [--omit NAME...]\n"
    "  quvo-langpack --svg IN.svg --size W H --image OUT.png|OUT.pixels\n";

// Exit code 1 marks a failure while working, as opposed to 2 for a bad command line.
int fail(const QString& message) {
    std::fprintf(stderr, "quvo-langpack: %s\n", qPrintable(message));
    return 1;
}

int usageError(const QString& message) {
    std::fprintf(stderr, "quvo-langpack: %s\n%s", qPrintable(message), usage);
    return 2;
}

// Qt's complaint about a missing XDG_RUNTIME_DIR says nothing about the packs; it would only
// clutter every build log.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR")) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv) {
    // The pictures are drawn without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Installed before the QGuiApplication exists, so warnings raised while it starts up are
    // filtered too.
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    langpack::PackRequest pack;
    QString svg;
    QString image;
    int width = 0;
    int height = 0;
    bool sizeGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Consumes the next argument as the option's value by advancing i, so the loop skips it.
        // At the end of the list it fails and leaves into unchanged.
        const auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                return false;
            }
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (a == "--lang") {
            ok = value(pack.lang);
        } else if (a == "--layout") {
            ok = value(pack.layoutPath);
        } else if (a == "--texts") {
            ok = value(pack.textsPath);
        } else if (a == "--out") {
            ok = value(pack.outDir);
        } else if (a == "--omit") {
            // --omit takes every following argument up to the next one starting with --. With
            // none, it is a usage error.
            ok = i + 1 < args.size() && !args[i + 1].startsWith("--");
            while (i + 1 < args.size() && !args[i + 1].startsWith("--")) {
                pack.omit.append(args[++i]);
            }
        } else if (a == "--svg") {
            ok = value(svg);
        } else if (a == "--image") {
            ok = value(image);
        } else if (a == "--size") {
            QString w;
            QString h;
            bool wOk = false;
            bool hOk = false;
            // Both values must parse as integers, so --size 640 x fails. Whether they are positive
            // is checked later by renderSvg.
            ok = value(w) && value(h);
            width = w.toInt(&wOk);
            height = h.toInt(&hOk);
            ok = ok && wOk && hOk;
            sizeGiven = true;
        } else {
            return usageError("unknown argument " + a);
        }
        if (!ok) {
            return usageError("missing or bad value after " + a);
        }
    }

    QString error;
    // Once --svg is given, the pack options are ignored.
    if (!svg.isEmpty()) {
        if (image.isEmpty() || !sizeGiven) {
            return usageError("--svg needs --size W H and --image");
        }
        return langpack::renderSvg(svg, width, height, image, error) ? 0 : fail(error);
    }
    if (pack.lang.isEmpty() || pack.layoutPath.isEmpty() || pack.textsPath.isEmpty() ||
        pack.outDir.isEmpty()) {
        return usageError("--lang, --layout, --texts and --out are all needed");
    }
    QStringList notes;
    const bool ok = langpack::buildPack(pack, error, notes);
    // Notes are printed even when the build failed, before the error message.
    for (const QString& n : std::as_const(notes)) {
        std::printf("note: %s\n", qPrintable(n));
    }
    return ok ? 0 : fail(error);
}
