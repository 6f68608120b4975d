// The longest decode in the window: «Раскодировать» of a 16,777,215-byte text from a carrier two
// rows high, in three shapes of text, beside `talvika-cli decode` of the same file and beside a
// plain QPlainTextEdit taking the same text. The window's peak memory is counted from the click
// on, for a first decode and for a second one into a window that holds a carrier already.

#include "FileFloor.h"
#include "Measures.h"
#include "SampleText.h"
#include "app/Unit1.h"
#include "carrier/CarrierLayout.h"
#include "picture/BmpWriter.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr std::size_t longestText = carrier::maxTextLength;

// The three shapes of the longest text, each the measure's size: the shape's number.
enum Shape : std::size_t { oneLine = 1, longLines = 2, shortLines = 3 };

// Words of the sample prose, with its punctuation; lines are made of them.
std::vector<std::string> sampleWords()
{
    std::string bytes = bench::sampleBytes(1 << 20);
    std::replace_if(
        bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::vector<std::string> words;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t space = std::min(bytes.find(' ', at), bytes.size());
        if (space > at)
            words.push_back(bytes.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// The stored bytes of a shape: one line of words; lines of 3 to 3,000 words; or 400,000 short
// lines of about 40 bytes. Lines end in CR LF.
std::string shapeBytes(Shape shape)
{
    const std::vector<std::string> words = sampleWords();
    std::uint64_t state = 0x2545F4914F6CDD1D;
    const auto random = [&state](std::uint32_t below) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return std::uint32_t(state % below);
    };
    constexpr std::size_t shortLineCount = 400'000;
    // The bytes of a short line with its CR LF, so that the text holds that many lines.
    const double shortLineBytes = double(longestText) / double(shortLineCount);
    std::string bytes;
    bytes.reserve(longestText + 64);
    std::size_t wordsLeft = 3 + random(2998);
    std::size_t lines = 0;
    for (std::size_t next = 0; bytes.size() < longestText; next = (next + 1) % words.size()) {
        bytes += words[next];
        bool lineEnds = false;
        if (shape == longLines)
            lineEnds = --wordsLeft == 0;
        else if (shape == shortLines)
            lineEnds = double(bytes.size() + 2) >= shortLineBytes * double(lines + 1);
        if (lineEnds) {
            bytes += "\r\n";
            ++lines;
            wordsLeft = 3 + random(2998);
        } else {
            bytes += ' ';
        }
    }
    bytes.resize(longestText);
    return bytes;
}

// A shape's folder, with its carrier: 16,777,217 by 2 pixels, written once.
struct ShapeCase {
    std::string folder;
    std::string carrierFile;
    std::string cliOutput;
    // The text is not kept, so that the window's peak memory is its own: only its hash, as the
    // field holds it, with lines separated by LF.
    std::size_t typedHash = 0;
    std::size_t lines = 0;
    std::uint64_t carrierBytes = 0;
};

const ShapeCase& shapeCase(Shape shape)
{
    static std::map<Shape, ShapeCase> cases;
    auto found = cases.find(shape);
    if (found != cases.end())
        return found->second;
    ShapeCase made;
    made.folder = bench::benchFolder() + "shape-" + std::to_string(std::size_t(shape)) + "/";
    std::filesystem::create_directories(made.folder);
    const std::string bytes = shapeBytes(shape);
    made.typedHash = qHash(QString::fromStdString(bench::terminalText(bytes)));
    made.lines = std::size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    made.carrierFile = carrier::CarrierFiles::inFolder(made.folder).restingName;
    made.cliOutput = made.folder + "cli.txt";
    {
        const auto length = std::int32_t(bytes.size());
        picture::Bitmap bitmap = picture::Bitmap::white(int(carrier::widthFor(length)), carrier::dataRow + 1);
        carrier::putLength(bitmap, length);
        carrier::WritableCharacterPixels pixels(bitmap, length);
        for (std::int32_t k = 1; k <= length; ++k)
            pixels.put(k, std::uint8_t(bytes[std::size_t(k - 1)]));
        picture::saveBmpFile(bitmap, made.carrierFile);
    }
    made.carrierBytes = std::filesystem::file_size(made.carrierFile);
    return cases.emplace(shape, std::move(made)).first->second;
}

void setCounters(benchmark::State& state, const ShapeCase& c)
{
    state.counters["text_bytes"] = double(longestText);
    state.counters["file_bytes"] = double(c.carrierBytes);
    state.counters["lines"] = double(c.lines);
}

// The median of the times one measure took, in milliseconds: the machine may be shared, and a
// run that another program slowed down moves a median least.
class Times {
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop()
    {
        m_times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count());
    }
    void report(benchmark::State& state)
    {
        std::sort(m_times.begin(), m_times.end());
        const std::size_t n = m_times.size();
        if (n > 0)
            state.counters["median_ms"] = (m_times[(n - 1) / 2] + m_times[n / 2]) / 2;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::vector<double> m_times;
};

// The peak resident size is counted from here on: the kernel's high-water mark starts again at
// what the process holds now.
void restartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakSinceRestart()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

std::unique_ptr<app::TForm1> openWindow(const std::string& folder)
{
    auto form = std::make_unique<app::TForm1>(carrier::CarrierFiles::inFolder(folder));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        throw std::runtime_error("The window was not shown");
    QCoreApplication::processEvents();
    return form;
}

void requireText(const app::TForm1& form, const ShapeCase& c)
{
    if (qHash(form.Memo2->text()) != c.typedHash)
        throw std::runtime_error("The window's decode does not give the text back");
}

// A click on «Раскодировать», to the end of the command, in a window that was opened first,
// untimed: a fresh one, or for a second decode one that holds the carrier of a first, which stays
// until the new one has loaded. The counter peak_rss_bytes is the process's peak from the click
// on, over what it held before, the window's own memory included.
void timeWindowDecode(benchmark::State& state, std::size_t size, bool second)
{
    const ShapeCase& c = shapeCase(Shape(size));
    Times times;
    double peak = 0;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow(c.folder);
        if (second) {
            QTest::mouseClick(form->Button2, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        restartPeak();
        state.ResumeTiming();
        times.start();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        times.stop();
        state.PauseTiming();
        peak = std::max(peak, peakSinceRestart());
        if (second || !checked)
            requireText(*form, c);
        checked = true;
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_rss_bytes"] = peak;
    setCounters(state, c);
    times.report(state);
}

void windowDecode(benchmark::State& state, std::size_t size) { timeWindowDecode(state, size, false); }
void windowDecodeAgain(benchmark::State& state, std::size_t size) { timeWindowDecode(state, size, true); }

// The whole `talvika-cli decode FILE`, standard output going to a file.
void cliDecode(benchmark::State& state, std::size_t size)
{
    const ShapeCase& c = shapeCase(Shape(size));
    Times times;
    const std::string program = TALVIKA_BIN_DIR "/talvika-cli";
    std::vector<char*> argv { const_cast<char*>(program.c_str()), const_cast<char*>("decode"),
        const_cast<char*>(c.carrierFile.c_str()), nullptr };
    for (auto _ : state) {
        times.start();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 1, c.cliOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("talvika-cli decode failed");
        times.stop();
    }
    setCounters(state, c);
    times.report(state);
}

// What a plain QPlainTextEdit of Memo2's size and font needs to take the same text and paint it.
void plainEditor(benchmark::State& state, std::size_t size)
{
    const ShapeCase& c = shapeCase(Shape(size));
    Times times;
    const QString typed = QString::fromStdString(bench::terminalText(shapeBytes(Shape(size))));
    for (auto _ : state) {
        state.PauseTiming();
        auto form = openWindow(c.folder);
        auto editor = std::make_unique<QPlainTextEdit>(form.get());
        editor->setGeometry(form->Memo2->geometry());
        editor->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        times.start();
        editor->setPlainText(typed);
        form->repaint();
        times.stop();
        state.PauseTiming();
        editor.reset();
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setCounters(state, c);
    times.report(state);
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::NamedMeasure measures[] = {
        { "shape_cli_decode", cliDecode },
        { "shape_window_decode", windowDecode },
        { "shape_plain_editor", plainEditor },
        { "shape_window_decode_again", windowDecodeAgain },
    };
    const std::size_t shapes[] = { oneLine, longLines, shortLines };
    bench::registerMeasures(measures, shapes, 7, 7);
    return bench::runBenchmarks(argc, argv);
}
