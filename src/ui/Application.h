// The application object: reports an error that escapes an event handler in a message box
// and lets the event loop go on, so one failed handler never ends the program.
#pragma once

#include <QApplication>

namespace kit {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error message box with the application's title as its caption.
    static void ShowException(const QString& message);
};

} // namespace kit
