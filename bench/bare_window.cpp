// The reference for the start-up benchmark: a bare Qt window of the wizard's size.
#include "app/FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(720, 480);
    quvo::ReportFirstPaintIfAsked(&window);
    window.show();
    return QApplication::exec();
}
