// talvika: the window that hides a text in the pixels of a BMP picture and reads it back.

#include "QtTranslations.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The application name is also the window's WM_CLASS, which the desktop entry matches.
    QApplication::setApplicationName("talvika");
    QApplication::setApplicationVersion(TALVIKA_VERSION);
    QGuiApplication::setDesktopFileName("talvika");
    QApplication::setWindowIcon(QIcon(":/talvika.png"));
    app::setApplicationTitle("Тальвика");
    app::installQtTranslations();

    app::TForm1 form;
    form.show();
    return application.exec();
}
