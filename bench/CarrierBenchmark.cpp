// The two commands against the cost of moving the carrier file's bytes: encode and save, load and
// decode, in the process and as whole talvika-cli runs, each beside its floor measured on a file
// of the same size in the same folder.

#include "FileFloor.h"
#include "JpegBuilder.h"
#include "Measures.h"
#include "SampleText.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "carrier/FreshCarrierRows.h"
#include "cli/ConsoleView.h"
#include "picture/PngFormat.h"
#include "picture/PngWriter.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <png.h>
#include <random>
#include <span>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t textSizes[] = { 1024, 1024 * 1024, 16 * 1024 * 1024 - 1 };

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with its standard output sent to a file and its standard error dropped, and
// waits for it.
void runProgram(const std::string& program, const std::vector<std::string>& args,
    const std::string& outputPath, int expectedStatus = 0)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("Cannot start " + program);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus)
        throw std::runtime_error(program + " " + args.front() + " failed");
}

const std::string cliProgram = TALVIKA_BIN_DIR "/talvika-cli";

void runCli(const std::vector<std::string>& args, const std::string& outputPath, int expectedStatus = 0)
{
    runProgram(cliProgram, args, outputPath, expectedStatus);
}

// One more run of talvika-cli, through peak_memory; returns its peak resident size in bytes.
double cliPeakMemory(const std::vector<std::string>& args, const std::string& outputPath)
{
    const std::string report = bench::benchFolder() + "peak.txt";
    std::vector<std::string> wrapped { report, cliProgram };
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    runProgram(TALVIKA_BIN_DIR "/peak_memory", wrapped, outputPath);
    return std::stod(readText(report)) * 1024;
}

// Everything one text size needs, made once: the text, its files and a carrier file to load.
struct TextCase {
    std::size_t size = 0;
    std::string folder;
    std::string text; // as a window holds it: UTF-8 with CR LF
    std::string textFile;
    std::uint64_t textFileSize = 0;
    std::string cliCarrier;
    std::string cliOutput;
    std::uint64_t fileSize = 0;

    carrier::CarrierFiles files() const { return carrier::CarrierFiles::inFolder(folder); }
    std::vector<std::string> cliEncode() const { return { "encode", "--to", cliCarrier, textFile }; }
    std::vector<std::string> cliDecode() const { return { "decode", cliCarrier }; }
};

void encodeOnce(const TextCase& textCase)
{
    cli::ConsoleView view(textCase.text, false);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    carrier::encodeCommand(view, image, textCase.files());
}

std::string decodeOnce(const TextCase& textCase)
{
    cli::ConsoleView view({}, false);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    carrier::decodeCommand(view, image, textCase.files());
    return std::string(view.output());
}

// Makes the case's files and checks that both commands, in the process and as programs, give
// the text back, so that no benchmark times a command that does not do its work.
const TextCase& textCase(std::size_t size)
{
    static std::map<std::size_t, TextCase> cases;
    auto found = cases.find(size);
    if (found != cases.end())
        return found->second;

    TextCase made;
    made.size = size;
    made.folder = bench::benchFolder() + std::to_string(size) + "/";
    std::filesystem::create_directories(made.folder);
    const std::string bytes = bench::sampleBytes(size);
    made.text = bench::viewText(bytes);
    made.textFile = made.folder + "text.txt";
    const std::string terminal = bench::terminalText(bytes);
    std::ofstream(made.textFile, std::ios::binary) << terminal;
    made.textFileSize = terminal.size();
    made.cliCarrier = made.folder + "cli.bmp";
    made.cliOutput = made.folder + "cli.txt";
    made.fileSize = bench::carrierFileSize(size);

    encodeOnce(made);
    if (std::filesystem::file_size(made.files().restingName) != made.fileSize
        || decodeOnce(made) != made.text)
        throw std::runtime_error(
            "The commands do not give the text of " + std::to_string(size) + " bytes back");
    runCli(made.cliEncode(), "/dev/null");
    runCli(made.cliDecode(), made.cliOutput);
    if (readText(made.cliOutput) != terminal)
        throw std::runtime_error(
            "talvika-cli does not give the text of " + std::to_string(size) + " bytes back");
    return cases.emplace(size, std::move(made)).first->second;
}

void setSizes(benchmark::State& state, const TextCase& textCase)
{
    state.counters["text_bytes"] = double(textCase.size);
    state.counters["text_file_bytes"] = double(textCase.textFileSize);
    state.counters["file_bytes"] = double(textCase.fileSize);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(textCase.fileSize));
}

void saveFloorIn(benchmark::State& state, std::size_t size, bench::Pages pages)
{
    const TextCase& c = textCase(size);
    const std::string path = c.folder + "floor.bmp";
    for (auto _ : state)
        bench::fillWriteSync(path, c.fileSize, pages);
    setSizes(state, c);
}

void saveFloor(benchmark::State& state, std::size_t size)
{
    saveFloorIn(state, size, bench::Pages::ordinary);
}
void saveFloorHuge(benchmark::State& state, std::size_t size)
{
    saveFloorIn(state, size, bench::Pages::huge);
}

void encodeSave(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    cli::ConsoleView view(c.text, false);
    const carrier::CarrierFiles files = c.files();
    for (auto _ : state) {
        carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        carrier::encodeCommand(view, image, files);
    }
    setSizes(state, c);
}

void loadFloorIn(benchmark::State& state, std::size_t size, bench::Pages pages)
{
    const TextCase& c = textCase(size);
    const std::string path = c.files().restingName;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readWhole(path, pages));
    setSizes(state, c);
}

void loadFloor(benchmark::State& state, std::size_t size)
{
    loadFloorIn(state, size, bench::Pages::ordinary);
}
void loadFloorHuge(benchmark::State& state, std::size_t size)
{
    loadFloorIn(state, size, bench::Pages::huge);
}

void loadDecode(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeOnce(c));
    setSizes(state, c);
}

// Where a run prints: into the file that the last run printed, which the redirection truncates,
// or into a new file, the last run's removed outside the timing. A truncation of a file just
// printed waits until the disk holds its bytes, since ext4 starts writing a truncated file's new
// bytes when it is closed: some milliseconds for the longest text's 28 MiB, before the program
// starts.
enum class Output { overwritten, newFile };

void cliRuns(benchmark::State& state, const TextCase& c, const std::vector<std::string>& args,
    const std::string& output, Output into = Output::overwritten)
{
    for (auto _ : state) {
        if (into == Output::newFile) {
            state.PauseTiming();
            std::filesystem::remove(output);
            state.ResumeTiming();
        }
        runCli(args, output);
    }
    setSizes(state, c);
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, output);
}

void cliEncode(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    cliRuns(state, c, c.cliEncode(), "/dev/null");
}

void cliDecode(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    cliRuns(state, c, c.cliDecode(), c.cliOutput);
}

void cliDecodeNewFile(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    cliRuns(state, c, c.cliDecode(), c.cliOutput, Output::newFile);
}

// The longest decode against the least that reading its text can cost: the text's pixels of
// the data row read with pread in bounded pieces, and every third byte kept.
void rowReadFloor(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    // The data row is the last row but one of the bottom-up carrier; the text starts at pixel 2.
    const std::uint64_t stride = (std::uint64_t(carrier::widthFor(std::int64_t(size))) * 3 + 3) / 4 * 4;
    const std::uint64_t offset = 54 + stride * (carrier::freshHeight - 1 - carrier::dataRow) + 2 * 3;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readRedBytes(c.cliCarrier, offset, size));
    setSizes(state, c);
}

// What printing the decoded text costs on its own: its UTF-8 bytes, as talvika-cli decode prints
// them, written with one write to a file truncated first, as a shell's redirection leaves it.
void outputWriteFloor(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    const std::string output = bench::terminalText(bench::sampleBytes(size));
    const std::string path = c.folder + "output-floor.txt";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, output.data(), output.size()) != ssize_t(output.size()) || ::close(fd) != 0)
            throw std::runtime_error("Cannot write " + path);
    }
    std::filesystem::remove(path);
    setSizes(state, c);
}

// The same carriers as PNG files: saved in the process with the console view, and decoded by
// a whole talvika-cli run, each beside its BMP measure of the same text in the same run.
std::string pngCarrier(const TextCase& c) { return c.folder + "carrier.png"; }

void encodeSavePng(const TextCase& c)
{
    cli::ConsoleView view(c.text, false);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    carrier::encodeCommand(view, image, carrier::CarrierFiles::singleForSaving(pngCarrier(c)));
}

void setPngSizes(benchmark::State& state, const TextCase& c)
{
    setSizes(state, c);
    state.counters["png_file_bytes"] = double(std::filesystem::file_size(pngCarrier(c)));
}

void pngEncodeSave(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    for (auto _ : state)
        encodeSavePng(c);
    setPngSizes(state, c);
}

// The arguments that decode the text's PNG carrier, once it is saved and read back whole.
std::vector<std::string> pngDecodeArgs(const TextCase& c, std::size_t size)
{
    encodeSavePng(c);
    std::vector<std::string> args { "decode", pngCarrier(c) };
    runCli(args, c.cliOutput);
    if (readText(c.cliOutput) != bench::terminalText(bench::sampleBytes(size)))
        throw std::runtime_error("talvika-cli does not read the text back from " + pngCarrier(c));
    return args;
}

void pngCliDecode(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    const std::vector<std::string> args = pngDecodeArgs(c, size);
    cliRuns(state, c, args, c.cliOutput);
    setPngSizes(state, c);
}

// The PNG decode against the BMP decode of the same text: each talvika-cli decode run nine times
// in one iteration, their median and the peak of one more run reported.
double medianCliMillis(const std::vector<std::string>& args, const std::string& output)
{
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        runCli(args, output);
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[4];
}

void cliMedianRuns(benchmark::State& state, const TextCase& c, const std::vector<std::string>& args)
{
    double median = 0;
    for (auto _ : state)
        median = medianCliMillis(args, c.cliOutput);
    setSizes(state, c);
    state.counters["median_ms"] = median;
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, c.cliOutput);
}

void bmpDecodeMedian(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    cliMedianRuns(state, c, c.cliDecode());
}

void pngDecodeMedian(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    const std::vector<std::string> args = pngDecodeArgs(c, size);
    cliMedianRuns(state, c, args);
    setPngSizes(state, c);
}

// The same text's carrier written as RGB, compressed, as encode writes a carrier whose colours
// do not fit a palette, and as it wrote every carrier before.
void pngRgbDecodeMedian(benchmark::State& state, std::size_t size)
{
    const TextCase& c = textCase(size);
    const std::string bytes = bench::sampleBytes(size);
    const std::string path = c.folder + "carrier-rgb.png";
    picture::savePngFile(carrier::FreshCarrierRows(int(carrier::widthFor(std::int64_t(size))),
                             carrier::freshHeight, bytes, carrier::FreshCarrierRows::Form::rgb),
        path);
    const std::vector<std::string> args { "decode", path };
    runCli(args, c.cliOutput);
    if (readText(c.cliOutput) != bench::terminalText(bytes))
        throw std::runtime_error("talvika-cli does not read the text back from " + path);
    cliMedianRuns(state, c, args);
    state.counters["png_file_bytes"] = double(std::filesystem::file_size(path));
}

// talvika-cli encode --raw --to NAME.png of bytes, without a cover: its time and peak. The
// sample text's bytes, and as many random bytes, which deflate cannot shrink: the largest PNG
// file that a text of that length makes.
void cliEncodeRaw(benchmark::State& state, const TextCase& c, const std::string& bytes)
{
    const std::string raw = c.folder + "text.bin";
    std::ofstream(raw, std::ios::binary) << bytes;
    const std::vector<std::string> args { "encode", "--raw", "--to", c.folder + "raw.png", raw };
    for (auto _ : state)
        runCli(args, "/dev/null");
    setSizes(state, c);
    state.counters["png_file_bytes"] = double(std::filesystem::file_size(c.folder + "raw.png"));
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, "/dev/null");
}

void pngCliEncodeRaw(benchmark::State& state, std::size_t size)
{
    cliEncodeRaw(state, textCase(size), bench::sampleBytes(size));
}

std::string randomBytes(std::size_t size)
{
    std::mt19937_64 random(26);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random() >> 56);
    return bytes;
}

// The pass over the text that finds the byte values it uses, and so whether a fresh carrier's
// colours fit a palette.
void paletteScan(benchmark::State& state, std::size_t size)
{
    const std::string bytes = bench::sampleBytes(size);
    const int width = int(carrier::widthFor(std::int64_t(size)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            carrier::FreshCarrierRows(width, carrier::freshHeight, bytes).palette().size());
    state.counters["text_bytes"] = double(size);
}

void pngCliEncodeRandom(benchmark::State& state, std::size_t size)
{
    cliEncodeRaw(state, textCase(size), randomBytes(size));
}

// What encode's PNG save is held to: libpng writing the same rows one by one, palette indices
// where encode writes them, at the same level and without filters, in pixel chunks of the same
// size, into a file that is then flushed.
struct LibpngFile {
    int descriptor = -1;
};

bool writeWithLibpng(
    png_structp png, png_infop info, const carrier::FreshCarrierRows& rows, std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    const std::span<const picture::Colour> palette = rows.palette();
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
        palette.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        std::vector<png_color> entries;
        for (const picture::Colour colour : palette)
            entries.push_back({ png_byte(colour), png_byte(colour >> 8), png_byte(colour >> 16) });
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    }
    png_set_compression_level(png, 3);
    png_set_compression_buffer_size(png, picture::png::pixelPiece);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y) {
        rows.piece(y, 0, rows.width(), row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

void libpngSave(benchmark::State& state, const TextCase& c, const std::string& bytes)
{
    const std::size_t size = bytes.size();
    const carrier::FreshCarrierRows rows(
        int(carrier::widthFor(std::int64_t(size))), carrier::freshHeight, bytes);
    const std::string path = c.folder + "libpng.png";
    for (auto _ : state) {
        std::vector<std::uint8_t> row(std::size_t(rows.width()) * (rows.palette().empty() ? 3 : 1));
        LibpngFile file { ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) };
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &file,
            [](png_structp p, png_bytep data, png_size_t length) {
                const int descriptor = static_cast<LibpngFile*>(png_get_io_ptr(p))->descriptor;
                if (::write(descriptor, data, length) != ssize_t(length))
                    png_error(p, "write failed");
            },
            [](png_structp) {});
        const bool written = writeWithLibpng(png, info, rows, row.data());
        png_destroy_write_struct(&png, &info);
        if (!written || ::fsync(file.descriptor) != 0 || ::close(file.descriptor) != 0)
            throw std::runtime_error("libpng could not write " + path);
    }
    setSizes(state, c);
    state.counters["png_file_bytes"] = double(std::filesystem::file_size(path));
}

void libpngRowsSave(benchmark::State& state, std::size_t size)
{
    libpngSave(state, textCase(size), bench::sampleBytes(size));
}

void libpngRandomRowsSave(benchmark::State& state, std::size_t size)
{
    libpngSave(state, textCase(size), randomBytes(size));
}

// A short text in a large picture: the command-line decode and info read the headers and the
// text's pixels, not the picture. A photo of 96 MiB, its pixels all written, and a picture of
// 2 GiB, the most the reader takes (2^29 pixels of 4 bytes), whose pixels other than the text's
// are a hole in the file, so that it needs no disk space.
struct LargePicture {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
    bool dense;
};

constexpr LargePicture photo { "photo", 5664, 5664, 24, true };
constexpr LargePicture hugePicture { "huge", 32768, 16384, 32, false };
const std::string shortText = "A forty-byte text in a very large photo.";

void putLittleEndian(std::vector<char>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + std::size_t(i)] = char(value >> (8 * i));
}

// Writes the picture with the short text in its data row, once; returns its path.
const std::string& largePicture(const LargePicture& picture)
{
    static std::map<std::string, std::string> made;
    if (auto found = made.find(picture.name); found != made.end())
        return found->second;
    const std::string path = bench::benchFolder() + picture.name + ".bmp";
    const std::size_t bytesPerPixel = std::size_t(picture.bitsPerPixel) / 8;
    const std::size_t stride = (std::size_t(picture.width) * bytesPerPixel + 3) / 4 * 4;
    const std::uint64_t fileSize = 54 + std::uint64_t(stride) * std::uint64_t(picture.height);

    std::vector<char> headers(54, 0);
    headers[0] = 'B', headers[1] = 'M';
    putLittleEndian(headers, 2, std::uint32_t(fileSize), 4);
    putLittleEndian(headers, 10, 54, 4);
    putLittleEndian(headers, 14, 40, 4);
    putLittleEndian(headers, 18, std::uint32_t(picture.width), 4);
    putLittleEndian(headers, 22, std::uint32_t(picture.height), 4);
    putLittleEndian(headers, 26, 1, 2);
    putLittleEndian(headers, 28, std::uint32_t(picture.bitsPerPixel), 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(headers.data(), std::streamsize(headers.size()));
    if (picture.dense) {
        // Photo-like bytes: nothing a file system could compress or leave out.
        std::vector<char> row(stride);
        std::uint32_t state = 12345;
        for (int y = 0; y < picture.height; ++y) {
            for (char& byte : row)
                byte = char((state = state * 1103515245 + 12345) >> 24);
            out.write(row.data(), std::streamsize(row.size()));
        }
    }
    out.close();
    std::filesystem::resize_file(path, fileSize);

    // The data row is the last row but one of a bottom-up file: the length pixel, then the text.
    std::vector<char> pixels((shortText.size() + 2) * bytesPerPixel, 0);
    const std::uint32_t length = std::uint32_t(shortText.size());
    pixels[bytesPerPixel + 2] = char(length), pixels[bytesPerPixel + 1] = char(length >> 8);
    pixels[bytesPerPixel] = char(length >> 16);
    for (std::size_t k = 1; k <= shortText.size(); ++k)
        pixels[(k + 1) * bytesPerPixel + 2] = shortText[k - 1];
    std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
    patch.seekp(std::streamoff(54 + std::uint64_t(stride) * std::uint64_t(picture.height - 2)));
    patch.write(pixels.data(), std::streamsize(pixels.size()));
    patch.close();

    const std::string output = path + ".txt";
    runCli({ "decode", path }, output);
    if (readText(output) != shortText)
        throw std::runtime_error("talvika-cli does not read the short text back from " + path);
    return made.emplace(picture.name, path).first->second;
}

void setLargePictureSizes(benchmark::State& state, const std::string& path)
{
    state.counters["text_bytes"] = double(shortText.size());
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void largePictureLoadFloor(benchmark::State& state, const LargePicture& picture)
{
    const std::string& path = largePicture(picture);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::readWhole(path, bench::Pages::ordinary));
    setLargePictureSizes(state, path);
}

void largePictureCli(benchmark::State& state, const LargePicture& picture, const char* command)
{
    const std::string& path = largePicture(picture);
    const std::vector<std::string> args { command, path };
    const std::string output = path + ".txt";
    for (auto _ : state)
        runCli(args, output);
    setLargePictureSizes(state, path);
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, output);
}

// The short text in a white PNG picture of 16384 × 16384 pixels, written once.
const std::string& largePng()
{
    static const std::string path = [] {
        const std::string made = bench::benchFolder() + "huge.png";
        picture::Bitmap picture = picture::Bitmap::white(16384, 16384);
        carrier::putLength(picture, std::int32_t(shortText.size()));
        carrier::WritableCharacterPixels pixels(picture, std::int64_t(shortText.size()));
        for (std::size_t k = 1; k <= shortText.size(); ++k)
            pixels.put(std::int32_t(k), std::uint8_t(shortText[k - 1]));
        picture::savePngFile(picture, made);
        runCli({ "decode", made }, made + ".txt");
        if (readText(made + ".txt") != shortText)
            throw std::runtime_error("talvika-cli does not read the short text back from " + made);
        return made;
    }();
    return path;
}

void hugePngCliDecode(benchmark::State& state, std::size_t)
{
    const std::string& path = largePng();
    const std::vector<std::string> args { "decode", path };
    for (auto _ : state)
        runCli(args, path + ".txt");
    setLargePictureSizes(state, path);
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, path + ".txt");
}

// A 40-byte text in a PNG picture whose data row is as wide as the longest text's, 16,777,217
// pixels, white: its decode reads the whole row, as libpng's read of the row does.
void widePngCliDecode(benchmark::State& state, std::size_t)
{
    static const std::string path = [] {
        const std::string made = bench::benchFolder() + "wide.png";
        // RGB, as a picture of another tool's is.
        picture::savePngFile(carrier::FreshCarrierRows(16777217, carrier::freshHeight, shortText,
                                 carrier::FreshCarrierRows::Form::rgb),
            made);
        return made;
    }();
    const std::vector<std::string> args { "decode", path };
    runCli(args, path + ".txt");
    if (readText(path + ".txt") != shortText)
        throw std::runtime_error("talvika-cli does not read the short text back from " + path);
    double median = 0;
    for (auto _ : state)
        median = medianCliMillis(args, path + ".txt");
    state.counters["text_bytes"] = double(shortText.size());
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    state.counters["median_ms"] = median;
    state.counters["peak_rss_bytes"] = cliPeakMemory(args, path + ".txt");
}

void cliVersion(benchmark::State& state, std::size_t)
{
    for (auto _ : state)
        runCli({ "--version" }, "/dev/null");
    state.counters["text_bytes"] = double(shortText.size());
}

// JPEG covers: a progressive file of 23170 × 23170 grayscale pixels whose 253 scans make 1.6 MB,
// refused for the work they would make, and photographs of 24 megapixels from cjpeg, baseline
// and progressive, which must pass. The time is that of a whole talvika-cli encode --from.
const std::string& manyScansJpeg()
{
    static const std::string path = [] {
        JpegBuilder file;
        file.width = file.height = 23170;
        file.components = 1;
        file.refiningBits = 3;
        file.endOfBlockRuns = true;
        std::vector<std::uint8_t> bytes = file.build();
        // Bytes after the end of the picture, so that the file is as long as its pixels need.
        bytes.resize(1600 * 1000, 0);
        const std::string made = bench::benchFolder() + "many-scans.jpg";
        std::ofstream(made, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return made;
    }();
    return path;
}

// A photograph-like picture of 6000 × 4000 pixels: smooth colours with grain.
const std::string& photoJpeg(bool progressive)
{
    static std::map<bool, std::string> made;
    if (auto found = made.find(progressive); found != made.end())
        return found->second;
    const std::string ppm = bench::benchFolder() + "photo.ppm";
    if (!std::filesystem::exists(ppm)) {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n6000 4000\n255\n";
        std::vector<char> row(6000 * 3);
        std::uint32_t state = 1;
        for (int y = 0; y < 4000; ++y) {
            for (int x = 0; x < 6000; ++x) {
                state = state * 1103515245 + 12345;
                const int grain = int(state >> 28);
                row[std::size_t(x) * 3] = char((x / 24 + grain) & 0xFF);
                row[std::size_t(x) * 3 + 1] = char((y / 16 + grain) & 0xFF);
                row[std::size_t(x) * 3 + 2] = char(((x + y) / 40 + grain) & 0xFF);
            }
            out.write(row.data(), std::streamsize(row.size()));
        }
    }
    const std::string path
        = bench::benchFolder() + (progressive ? "photo-progressive.jpg" : "photo-baseline.jpg");
    std::vector<std::string> args { "-quality", "90" };
    if (progressive)
        args.push_back("-progressive");
    args.push_back(ppm);
    runProgram("/usr/bin/cjpeg", args, path);
    return made.emplace(progressive, path).first->second;
}

void coverCliEncode(benchmark::State& state, const std::string& cover, int expectedStatus)
{
    const TextCase& c = textCase(1024);
    const std::vector<std::string> args { "encode", "--from", cover, "--to", c.folder + "cover.bmp",
        c.textFile };
    for (auto _ : state)
        runCli(args, "/dev/null", expectedStatus);
    state.counters["text_bytes"] = double(c.size);
    state.counters["file_bytes"] = double(std::filesystem::file_size(cover));
    if (expectedStatus == 0)
        state.counters["peak_rss_bytes"] = cliPeakMemory(args, "/dev/null");
}

void manyScansCliEncode(benchmark::State& state, std::size_t) { coverCliEncode(state, manyScansJpeg(), 1); }
void baselinePhotoCliEncode(benchmark::State& state, std::size_t)
{
    coverCliEncode(state, photoJpeg(false), 0);
}
void progressivePhotoCliEncode(benchmark::State& state, std::size_t)
{
    coverCliEncode(state, photoJpeg(true), 0);
}

void photoLoadFloor(benchmark::State& state, std::size_t) { largePictureLoadFloor(state, photo); }
void photoCliDecode(benchmark::State& state, std::size_t) { largePictureCli(state, photo, "decode"); }
void photoCliInfo(benchmark::State& state, std::size_t) { largePictureCli(state, photo, "info"); }
void hugeCliDecode(benchmark::State& state, std::size_t) { largePictureCli(state, hugePicture, "decode"); }
void hugeCliInfo(benchmark::State& state, std::size_t) { largePictureCli(state, hugePicture, "info"); }

}

int main(int argc, char** argv)
{
    const bench::NamedMeasure measures[] = {
        { "save_floor", saveFloor },
        { "save_floor_huge", saveFloorHuge },
        { "encode_save", encodeSave },
        { "cli_encode", cliEncode },
        { "load_floor", loadFloor },
        { "load_floor_huge", loadFloorHuge },
        { "load_decode", loadDecode },
        { "cli_decode", cliDecode },
        { "cli_decode_new_file", cliDecodeNewFile },
        { "row_read_floor", rowReadFloor },
        { "output_write_floor", outputWriteFloor },
    };
    bench::registerMeasures(measures, textSizes, 3);
    // BMP against PNG carriers of the same texts, in the same run.
    const bench::NamedMeasure pngMeasures[] = {
        { "bmp_encode_save", encodeSave },
        { "png_encode_save", pngEncodeSave },
        { "bmp_cli_decode", cliDecode },
        { "png_cli_decode", pngCliDecode },
    };
    const std::size_t pngTextSizes[] = { 4 * 1024 * 1024, 16 * 1024 * 1024 - 1 };
    bench::registerMeasures(pngMeasures, pngTextSizes, 3);
    // The PNG carrier's own targets on the longest text, in the same run: decode against the BMP
    // decode (the median of nine runs), the PNG save against libpng's, and encode's memory.
    const bench::NamedMeasure pngTargetMeasures[] = {
        { "bmp_cli_decode_median", bmpDecodeMedian },
        { "png_cli_decode_median", pngDecodeMedian },
        { "png_rgb_cli_decode_median", pngRgbDecodeMedian },
        { "libpng_rows_save", libpngRowsSave },
        { "png_cli_encode_raw", pngCliEncodeRaw },
        { "png_palette_scan", paletteScan },
        { "libpng_random_rows_save", libpngRandomRowsSave },
        { "png_cli_encode_random", pngCliEncodeRandom },
    };
    const std::size_t longestText[] = { 16 * 1024 * 1024 - 1 };
    bench::registerMeasures(pngTargetMeasures, longestText, 1);
    const bench::NamedMeasure jpegMeasures[] = {
        { "jpeg_many_scans_cli_encode", manyScansCliEncode },
        { "jpeg_baseline_photo_cli_encode", baselinePhotoCliEncode },
        { "jpeg_progressive_photo_cli_encode", progressivePhotoCliEncode },
    };
    const std::size_t coverTextSize[] = { 1024 };
    bench::registerMeasures(jpegMeasures, coverTextSize, 3, 3);
    const bench::NamedMeasure largePictureMeasures[] = {
        { "photo_load_floor", photoLoadFloor },
        { "photo_cli_decode", photoCliDecode },
        { "photo_cli_info", photoCliInfo },
        { "huge_cli_decode", hugeCliDecode },
        { "huge_cli_info", hugeCliInfo },
        { "huge_png_cli_decode", hugePngCliDecode },
        { "wide_png_cli_decode", widePngCliDecode },
        { "huge_cli_version", cliVersion },
    };
    const std::size_t shortTextSize[] = { 40 };
    bench::registerMeasures(largePictureMeasures, shortTextSize, 3, 20);
    return bench::runBenchmarks(argc, argv);
}
