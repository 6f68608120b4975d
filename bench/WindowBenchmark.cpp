// The window's two buttons on Qt's offscreen platform: the time from a click to the end of the
// command, to set beside the core commands of carrier_bench, and the process's peak memory.

#include "FileFloor.h"
#include "Measures.h"
#include "SampleText.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace {

// Up to this many characters the window paces its frames so that the bar is seen to grow; that
// case is measured as it is, not as a cost to bring down.
constexpr std::size_t pacedTextSize = 503;
constexpr std::size_t textSizes[] = { pacedTextSize, 1024 * 1024, 16 * 1024 * 1024 - 1 };

std::string folderFor(std::size_t size)
{
    const std::string folder = bench::benchFolder() + "window-" + std::to_string(size) + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

// A window as the user finds it, shown, with the text typed into its source field.
std::unique_ptr<TForm1> openWindow(const std::string& folder, const QString& text)
{
    auto form = std::make_unique<TForm1>(carrier::CarrierFiles::inFolder(folder));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        throw std::runtime_error("The window was not shown");
    form->Memo1->setPlainText(text);
    QCoreApplication::processEvents();
    return form;
}

// The text as a user types it: lines end in LF, and the window stores each line break as CR LF.
QString typedText(std::size_t size)
{
    return QString::fromStdString(bench::terminalText(bench::sampleBytes(size)));
}

void countPeak(benchmark::State& state, std::size_t size)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_bytes"] = double(usage.ru_maxrss) * 1024;
    state.counters["text_bytes"] = double(size);
    state.counters["file_bytes"] = double(bench::carrierFileSize(size));
}

void clickAndTime(
    benchmark::State& state, const std::string& folder, const QString& text, QPushButton* TForm1::*button)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow(folder, text);
        state.ResumeTiming();
        QTest::mouseClick((*form).*button, Qt::LeftButton);
        state.PauseTiming();
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void windowEncode(benchmark::State& state, std::size_t size)
{
    const QString text = typedText(size);
    clickAndTime(state, folderFor(size), text, &TForm1::Button1);
    countPeak(state, size);
}

void windowDecode(benchmark::State& state, std::size_t size)
{
    const std::string folder = folderFor(size);
    if (!std::filesystem::exists(carrier::CarrierFiles::inFolder(folder).restingName))
        QTest::mouseClick(openWindow(folder, typedText(size))->Button1, Qt::LeftButton);
    clickAndTime(state, folder, {}, &TForm1::Button2);
    countPeak(state, size);
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const bench::NamedMeasure measures[] = {
        { "window_encode", windowEncode },
        { "window_decode", windowDecode },
    };
    bench::registerMeasures(measures, textSizes, 1, 3);
    return bench::runBenchmarks(argc, argv);
}
