// The window's two buttons on Qt's offscreen platform: the time from a click to the end of the
// command, to set beside the core commands of carrier_bench, and the process's peak memory. The
// same texts without line breaks, one line of millions of characters, are measured beside them,
// and so are a key, a click and a caret move in long lines, and a second decode into a window
// that already holds a carrier.

#include "FileFloor.h"
#include "Measures.h"
#include "SampleText.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace {

// Up to this many characters the window paces its frames so that the bar is seen to grow; that
// case is measured as it is, not as a cost to bring down.
constexpr std::size_t pacedTextSize = 503;
constexpr std::size_t textSizes[] = { pacedTextSize, 1024 * 1024, 4 * 1024 * 1024, 16 * 1024 * 1024 - 1 };

// A text's line breaks in the stored bytes, or none: then each CR LF is two spaces, and the text
// is one line of the same size.
enum class Lines { kept, none };

std::string sampleFor(std::size_t size, Lines lines)
{
    std::string bytes = bench::sampleBytes(size);
    if (lines == Lines::none)
        std::replace_if(
            bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return bytes;
}

std::string folderFor(std::size_t size, Lines lines)
{
    const std::string folder = bench::benchFolder() + (lines == Lines::none ? "window-unbroken-" : "window-")
        + std::to_string(size) + "/";
    std::filesystem::create_directories(folder);
    return folder;
}

// A window as the user finds it, shown, with the text typed into its source field.
std::unique_ptr<app::TForm1> openWindow(const std::string& folder, const QString& text)
{
    auto form = std::make_unique<app::TForm1>(carrier::CarrierFiles::inFolder(folder));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        throw std::runtime_error("The window was not shown");
    form->Memo1->setText(text);
    QCoreApplication::processEvents();
    return form;
}

// The text as a user types it: lines end in LF, and the window stores each line break as CR LF.
QString typedText(std::size_t size, Lines lines)
{
    return QString::fromStdString(bench::terminalText(sampleFor(size, lines)));
}

void countPeak(benchmark::State& state, std::size_t size)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_bytes"] = double(usage.ru_maxrss) * 1024;
    state.counters["text_bytes"] = double(size);
    state.counters["file_bytes"] = double(bench::carrierFileSize(size));
}

// Times `timed` on a fresh window of the folder that holds the text, once per iteration. `setUp`
// runs before it and `afterwards` after it, neither of them timed, nor the window's opening and
// closing.
template<typename SetUp, typename Timed, typename Afterwards>
void timeOnFreshWindows(benchmark::State& state, const std::string& folder, const QString& text, SetUp setUp,
    Timed timed, Afterwards afterwards)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow(folder, text);
        setUp(*form);
        state.ResumeTiming();
        timed(*form);
        state.PauseTiming();
        afterwards(*form);
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void nothing(app::TForm1&) { }

void clickAndTime(benchmark::State& state, const std::string& folder, const QString& text,
    QPushButton* app::TForm1::*button)
{
    timeOnFreshWindows(
        state, folder, text, nothing,
        [button](app::TForm1& form) { QTest::mouseClick(form.*button, Qt::LeftButton); }, nothing);
}

void encode(benchmark::State& state, std::size_t size, Lines lines)
{
    const QString text = typedText(size, lines);
    clickAndTime(state, folderFor(size, lines), text, &app::TForm1::Button1);
    countPeak(state, size);
}

// The carrier file of the text, written by the window once.
std::string carrierFolder(std::size_t size, Lines lines)
{
    const std::string folder = folderFor(size, lines);
    if (!std::filesystem::exists(carrier::CarrierFiles::inFolder(folder).restingName))
        QTest::mouseClick(openWindow(folder, typedText(size, lines))->Button1, Qt::LeftButton);
    return folder;
}

void decode(benchmark::State& state, std::size_t size, Lines lines)
{
    clickAndTime(state, carrierFolder(size, lines), {}, &app::TForm1::Button2);
    countPeak(state, size);
}

// After a decode: Ctrl+End in the output field and one letter typed there, until the window has
// painted it.
void keyAfterDecode(benchmark::State& state, std::size_t size, Lines lines)
{
    timeOnFreshWindows(
        state, carrierFolder(size, lines), {},
        [](app::TForm1& form) {
            QTest::mouseClick(form.Button2, Qt::LeftButton);
            form.Memo2->setFocus();
            QCoreApplication::processEvents();
        },
        [](app::TForm1& form) {
            QTest::keyClick(form.Memo2, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(form.Memo2, Qt::Key_X);
            form.repaint();
        },
        nothing);
}

// Where in a field's text the caret is put before a key.
enum class Place { start, middle, end };

// A click at the caret, a caret move (Right) and one letter typed at one place in a field, each
// until the window has painted it. The benchmark's time is the letter's; the counters click_ms
// and move_ms are the others'.
void keysAt(benchmark::State& state, app::TForm1& form, app::MemoField& memo, Place place)
{
    auto* editor = qobject_cast<QPlainTextEdit*>(memo.focusProxy());
    double clickMs = 0;
    double moveMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int length = int(memo.text().size());
        memo.setFocus();
        memo.setCursorPosition(place == Place::start ? 0 : place == Place::middle ? length / 2 : length);
        form.repaint();
        QCoreApplication::processEvents();
        const QPoint caret = editor->cursorRect().center();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, caret);
        form.repaint();
        clickMs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        QTest::keyClick(&memo, Qt::Key_Right);
        form.repaint();
        moveMs += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        QTest::keyClick(&memo, Qt::Key_X);
        form.repaint();
    }
    state.counters["click_ms"] = clickMs / double(state.iterations());
    state.counters["move_ms"] = moveMs / double(state.iterations());
}

// A line of scripts mixed character by character: Cyrillic, Latin and digits, each its own run
// for Qt to shape.
QString mixedScripts(std::size_t size)
{
    QString text;
    while (std::size_t(text.size()) < size)
        text += QString::fromUtf8("яZ7жbФ4q");
    text.truncate(qsizetype(size));
    return text;
}

void keysInText(benchmark::State& state, const QString& text, Place place)
{
    auto form = openWindow(folderFor(std::size_t(text.size()), Lines::none), text);
    keysAt(state, *form, *form->Memo1, place);
}

void keysAfterDecode(benchmark::State& state, std::size_t size, Place place)
{
    auto form = openWindow(carrierFolder(size, Lines::none), {});
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    keysAt(state, *form, *form->Memo2, place);
}

void mixedStart(benchmark::State& state, std::size_t size)
{
    keysInText(state, mixedScripts(size), Place::start);
}
void mixedMiddle(benchmark::State& state, std::size_t size)
{
    keysInText(state, mixedScripts(size), Place::middle);
}
void mixedEnd(benchmark::State& state, std::size_t size)
{
    keysInText(state, mixedScripts(size), Place::end);
}
void lineStart(benchmark::State& state, std::size_t size)
{
    keysInText(state, typedText(size, Lines::none), Place::start);
}
void lineMiddle(benchmark::State& state, std::size_t size)
{
    keysInText(state, typedText(size, Lines::none), Place::middle);
}
void lineEnd(benchmark::State& state, std::size_t size)
{
    keysInText(state, typedText(size, Lines::none), Place::end);
}
void decodedStart(benchmark::State& state, std::size_t size) { keysAfterDecode(state, size, Place::start); }
void decodedMiddle(benchmark::State& state, std::size_t size) { keysAfterDecode(state, size, Place::middle); }
void decodedEnd(benchmark::State& state, std::size_t size) { keysAfterDecode(state, size, Place::end); }

// A decode into a window that already holds the carrier of an earlier decode: the old carrier
// stays until the new one has loaded, so that a failed load loses nothing. Run in a process of
// its own, its peak memory is this decode's.
void decodeAgain(benchmark::State& state, std::size_t size)
{
    timeOnFreshWindows(
        state, carrierFolder(size, Lines::kept), {},
        [](app::TForm1& form) { QTest::mouseClick(form.Button2, Qt::LeftButton); },
        [](app::TForm1& form) { QTest::mouseClick(form.Button2, Qt::LeftButton); }, nothing);
    countPeak(state, size);
}

// The share of a second that the process spends on the CPU while the window stands idle.
double idleCpuShare()
{
    const auto cpuSeconds = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = cpuSeconds();
    QTest::qWait(1000);
    return cpuSeconds() - before;
}

// The text pasted into the source field and one letter typed after it, until the window has
// painted it. The counter idle_cpu is the share of the following second that the idle window
// spent on the CPU.
void pasteAndType(benchmark::State& state, std::size_t size, Lines lines)
{
    const QString text = typedText(size, lines);
    double idle = 0;
    timeOnFreshWindows(
        state, folderFor(size, lines), {},
        [&text](app::TForm1& form) {
            QApplication::clipboard()->setText(text);
            form.Memo1->setFocus();
            QCoreApplication::processEvents();
        },
        [](app::TForm1& form) {
            QTest::keyClick(form.Memo1, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(form.Memo1, Qt::Key_X);
            form.repaint();
        },
        [&](app::TForm1& form) {
            if (form.Memo1->text().size() < text.size())
                state.SkipWithError("The paste did not reach the source field");
            idle = idleCpuShare();
        });
    state.counters["idle_cpu"] = idle;
}

void windowEncode(benchmark::State& state, std::size_t size) { encode(state, size, Lines::kept); }
void windowDecode(benchmark::State& state, std::size_t size) { decode(state, size, Lines::kept); }
void windowKey(benchmark::State& state, std::size_t size) { keyAfterDecode(state, size, Lines::kept); }
void unbrokenEncode(benchmark::State& state, std::size_t size) { encode(state, size, Lines::none); }
void unbrokenDecode(benchmark::State& state, std::size_t size) { decode(state, size, Lines::none); }
void unbrokenKey(benchmark::State& state, std::size_t size) { keyAfterDecode(state, size, Lines::none); }
void windowPaste(benchmark::State& state, std::size_t size) { pasteAndType(state, size, Lines::kept); }
void unbrokenPaste(benchmark::State& state, std::size_t size) { pasteAndType(state, size, Lines::none); }

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const bench::NamedMeasure measures[] = {
        { "window_encode", windowEncode },
        { "window_decode", windowDecode },
        { "window_key", windowKey },
        { "window_paste", windowPaste },
        { "window_encode_unbroken", unbrokenEncode },
        { "window_decode_unbroken", unbrokenDecode },
        { "window_key_unbroken", unbrokenKey },
        { "window_paste_unbroken", unbrokenPaste },
    };
    bench::registerMeasures(measures, textSizes, 1, 3);

    // The keys in long lines: a line of mixed scripts as long as Qt's paragraph could be, a line of
    // a million characters, and the field after a decode of the longest text as one line.
    const bench::NamedMeasure mixed[] = {
        { "window_key_mixed_start", mixedStart },
        { "window_key_mixed_middle", mixedMiddle },
        { "window_key_mixed_end", mixedEnd },
    };
    const bench::NamedMeasure line[] = {
        { "window_key_line_start", lineStart },
        { "window_key_line_middle", lineMiddle },
        { "window_key_line_end", lineEnd },
    };
    const bench::NamedMeasure decoded[] = {
        { "window_key_decoded_start", decodedStart },
        { "window_key_decoded_middle", decodedMiddle },
        { "window_key_decoded_end", decodedEnd },
    };
    const std::size_t mixedSizes[] = { 16384 };
    const std::size_t lineSizes[] = { 1'000'000 };
    const std::size_t decodedSizes[] = { textSizes[std::size(textSizes) - 1] };
    bench::registerMeasures(mixed, mixedSizes, 1, 5);
    bench::registerMeasures(line, lineSizes, 1, 5);
    bench::registerMeasures(decoded, decodedSizes, 3);
    // Only the longest text: run.sh runs it in a process of its own, for its peak memory alone.
    const bench::NamedMeasure again[] = { { "window_decode_again", decodeAgain } };
    bench::registerMeasures(again, decodedSizes, 1);
    return bench::runBenchmarks(argc, argv);
}
