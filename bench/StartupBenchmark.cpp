// The window's start-up: from the start of a process to the first paint of its window, the
// median of ten processes, against a plain QWidget of the same size that loads the same Qt
// translations and the same font. The process that starts is this program itself, told which
// window to open; it writes a byte to its standard output when the window first paints.

#include "Measures.h"
#include "app/QtTranslations.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The font the window carries, as a resource of the window's library: outside any namespace, as
// Qt's resources are named.
static void loadFont()
{
    Q_INIT_RESOURCE(fonts);
    QFontDatabase::addApplicationFont(":/fonts/LiberationSans-Regular.ttf");
}

namespace {

constexpr int runs = 10;

// Tells the measuring process of the first paint, then ends the process.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_told) {
            m_told = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    (void)!write(STDOUT_FILENO, "p", 1);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_told = false;
};

// The plain window: the window's size and font, drawn with one caption so that the font is used.
class PlainWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawText(16, 16, "Закодировать");
    }
};

// The window as talvika's main opens it.
int openTalvika(int argc, char** argv, FirstPaint& firstPaint)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("talvika");
    QGuiApplication::setDesktopFileName("talvika");
    QApplication::setWindowIcon(QIcon(":/talvika.png"));
    app::setApplicationTitle("Тальвика");
    app::installQtTranslations();
    app::TForm1 form;
    form.installEventFilter(&firstPaint);
    form.show();
    return application.exec();
}

int openPlain(int argc, char** argv, FirstPaint& firstPaint)
{
    QApplication application(argc, argv);
    app::installQtTranslations();
    loadFont();
    PlainWindow window;
    QFont font("Liberation Sans");
    font.setPixelSize(11);
    window.setFont(font);
    window.setFixedSize(528, 329);
    window.installEventFilter(&firstPaint);
    window.show();
    return application.exec();
}

std::string g_self;

// The milliseconds from the start of a process that opens the window to its first paint.
double startupMs(const char* which)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("No pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv { const_cast<char*>(g_self.c_str()), const_cast<char*>("--open"),
        const_cast<char*>(which), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char byte = 0;
    const bool painted = spawned == 0 && read(pipeEnds[0], &byte, 1) == 1;
    const auto end = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    if (!painted)
        throw std::runtime_error(std::string("The ") + which + " window did not paint");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void startup(benchmark::State& state, const char* which)
{
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int run = 0; run < runs; ++run)
            times.push_back(startupMs(which));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = (times[runs / 2 - 1] + times[runs / 2]) / 2;
}

void startupWindow(benchmark::State& state, std::size_t) { startup(state, "window"); }
void startupPlain(benchmark::State& state, std::size_t) { startup(state, "plain"); }

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        FirstPaint firstPaint;
        int one = 1;
        return std::strcmp(argv[2], "window") == 0 ? openTalvika(one, argv, firstPaint)
                                                   : openPlain(one, argv, firstPaint);
    }
    g_self = "/proc/self/exe";
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0)
        g_self.assign(self, std::size_t(length));
    const bench::NamedMeasure measures[] = {
        { "startup_plain", startupPlain },
        { "startup_window", startupWindow },
    };
    const std::size_t once[] = { 0 };
    bench::registerMeasures(measures, once, 1, 1);
    return bench::runBenchmarks(argc, argv);
}
