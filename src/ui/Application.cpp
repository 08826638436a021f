#include "ui/Application.h"

#include "ui/Image.h"
#include "ui/ResourceError.h"

#include <QFont>
#include <QMessageBox>
#include <QProxyStyle>
#include <exception>

namespace kit {
namespace {

// The platform's style, except that password boxes echo "*" for each character typed, at
// once (never the character itself for a moment).
class StarEchoStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The forms name the classic Windows faces; on Linux they are drawn with Arial's
    // metric twin, which also saves a slow font search for faces that are not there.
    for (const char* face : {"MS Sans Serif", "Microsoft Sans Serif", "ITC Officina Sans Book"})
        QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("Arial"));
    ImageButton::InstallAccessibility();
    setStyle(new StarEchoStyle); // the application owns it
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The handler that raised it has been left; its remaining work is skipped.
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return false;
}

void Application::ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace kit
