// The window's start-up: from the start of a process to the first paint of its window, the median
// of ten runs, against a plain QWidget of the window's size in a process that loads the same Qt
// translations and the font the window carries, and paints one caption in it. Each run is a process of its
// own, started from here: `startup_bench` times them, `startup_bench window` and `startup_bench widget` are
// the two kinds of process, which write one line to standard output when they have painted.

#include "app/AfterFirstPaint.h"
#include "app/QtTranslations.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The font the window carries, as the window loads it; a resource is named from outside any
// namespace.
static void loadCarriedFont()
{
    Q_INIT_RESOURCE(fonts);
    QFontDatabase::addApplicationFont(":/fonts/LiberationSans-Regular.ttf");
}

namespace {

// Writes a line once the widget's first frame is on the screen, and ends the process.
void reportFirstPaint(QWidget* widget)
{
    new app::AfterFirstPaint(widget, [] {
        std::puts("painted");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

// The window as talvika's main() opens it.
int openWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("talvika");
    QGuiApplication::setDesktopFileName("talvika");
    app::setApplicationTitle("Тальвика");
    app::installQtTranslations();
    app::TForm1 form;
    new app::AfterFirstPaint(&form, [] { QApplication::setWindowIcon(QIcon(":/talvika.png")); });
    reportFirstPaint(&form);
    form.show();
    return application.exec();
}

// A plain widget that paints one caption in the carried font, so that the font is loaded as the
// window loads it.
class Captioned : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawText(16, 30, "Закодировать");
    }
};

// A plain widget of the window's size with the same translations and the carried font.
int openWidget(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::installQtTranslations();
    loadCarriedFont();
    Captioned widget;
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    widget.setFont(font);
    widget.setFixedSize(528, 329);
    reportFirstPaint(&widget);
    widget.show();
    return application.exec();
}

// Milliseconds from starting a process of the given kind to its line at the first paint.
double timeOne(const char* program, const char* kind)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("No pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    char* arguments[] = { const_cast<char*>(program), const_cast<char*>(kind), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program, &actions, nullptr, arguments, environ) != 0)
        throw std::runtime_error("The process did not start");
    close(pipeEnds[1]);
    char line[16] = {};
    const ssize_t got = read(pipeEnds[0], line, sizeof line - 1);
    const auto painted = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || std::strncmp(line, "painted", 7) != 0)
        throw std::runtime_error(std::string("The ") + kind + " was not painted");
    return std::chrono::duration<double, std::milli>(painted - start).count();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.size() % 2 ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "window") == 0)
        return openWindow(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "widget") == 0)
        return openWidget(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    constexpr int runs = 10;
    std::vector<double> window;
    std::vector<double> widget;
    // Taken in turns, so that a slower moment of the machine weighs on both alike.
    for (int run = 0; run < runs; ++run) {
        window.push_back(timeOne("/proc/self/exe", "window"));
        widget.push_back(timeOne("/proc/self/exe", "widget"));
    }
    const double windowMedian = median(window);
    const double widgetMedian = median(widget);
    std::printf("| measure | median of %d (ms) | plain widget (ms) | × plain widget |\n", runs);
    std::printf("|---|---:|---:|---:|\n");
    std::printf(
        "| window_startup | %.1f | %.1f | %.2f |\n", windowMedian, widgetMedian, windowMedian / widgetMedian);
    return 0;
}
