// talvika: the window that hides a text in the pixels of a BMP picture and reads it back.

#include "AfterFirstPaint.h"
#include "QtTranslations.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

// The version in the GNU form, as talvika-cli gives it.
constexpr const char* versionText = "talvika (Тальвика текста) " TALVIKA_VERSION "\n" TALVIKA_COPYRIGHT "\n"
                                    "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
                                    "This is free software: you are free to change and redistribute it.\n"
                                    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr const char* helpText
    = "Usage: talvika [--help | --version]\n"
      "The window that hides a text in the colours of a picture and reads it back.\n"
      "\n"
      "  -h, --help     Print this help and exit\n"
      "      --version  Print the version and exit\n"
      "\n"
      "Qt reads its own options, such as -platform NAME; any other word is ignored.\n"
      "talvika-cli does the same from a terminal. See \"man talvika\".\n";

// The answer to --help or --version, or null for a command line that opens the window.
const char* answerTo(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return helpText;
        if (std::strcmp(argv[i], "--version") == 0)
            return versionText;
    }
    return nullptr;
}

}

int main(int argc, char** argv)
{
    // Read before the application object is made, which needs a display: the answer is printed
    // where no window can open.
    if (const char* answer = answerTo(argc, argv))
        return std::fputs(answer, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;

    QApplication application(argc, argv);
    // The application name is also the window's WM_CLASS, which the desktop entry matches.
    QApplication::setApplicationName("talvika");
    QApplication::setApplicationVersion(TALVIKA_VERSION);
    QGuiApplication::setDesktopFileName("talvika");
    app::setApplicationTitle("Тальвика");
    app::installQtTranslations();

    app::TForm1 form;
    // Reading the icon first looks through Qt's image plugins, and the first frame does not show
    // it: the window gets its icon a moment after it shows.
    new app::AfterFirstPaint(&form, [] { QApplication::setWindowIcon(QIcon(":/talvika.png")); });
    form.show();
    return application.exec();
}
