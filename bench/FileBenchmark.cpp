// Costs that must grow with the work and not with the shape of the input, each beside its floor
// in the same run: a picture read through a pipe against a pipe copy of it plus the decode by
// name, and a save in a folder of 100,000 files against the same save in an empty folder.

#include "FileFloor.h"
#include "Measures.h"
#include "SampleText.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "cli/ConsoleView.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace {

const std::string cliProgram = TALVIKA_BIN_DIR "/talvika-cli";

void runShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("Failed: " + command);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A carrier file of a text of this size, made once and checked.
const std::string& carrierOf(std::size_t size)
{
    static std::map<std::size_t, std::string> made;
    if (auto found = made.find(size); found != made.end())
        return found->second;
    const std::string folder = bench::benchFolder() + "pipe-" + std::to_string(size) + "/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "carrier.bmp";
    cli::ConsoleView view(bench::viewText(bench::sampleBytes(size)), false);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    carrier::encodeCommand(view, image, carrier::CarrierFiles::single(path));
    runShell("cat " + quoted(path) + " | " + quoted(cliProgram) + " decode - >" + quoted(path + ".pipe.txt"));
    runShell(quoted(cliProgram) + " decode " + quoted(path) + " >" + quoted(path + ".name.txt"));
    runShell("cmp -s " + quoted(path + ".pipe.txt") + " " + quoted(path + ".name.txt"));
    return made.emplace(size, path).first->second;
}

void setPictureSizes(benchmark::State& state, std::size_t size, const std::string& path)
{
    state.counters["text_bytes"] = double(size);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void timeShell(benchmark::State& state, std::size_t size, const std::string& command)
{
    for (auto _ : state)
        runShell(command);
    setPictureSizes(state, size, carrierOf(size));
}

// The floor: the picture's bytes through a pipe, into a program that only reads them.
void pipeCopy(benchmark::State& state, std::size_t size)
{
    const std::string& path = carrierOf(size);
    timeShell(state, size, "cat " + quoted(path) + " | cat >/dev/null");
}

void nameDecode(benchmark::State& state, std::size_t size)
{
    const std::string& path = carrierOf(size);
    timeShell(state, size, quoted(cliProgram) + " decode " + quoted(path) + " >/dev/null");
}

void pipeDecode(benchmark::State& state, std::size_t size)
{
    const std::string& path = carrierOf(size);
    timeShell(state, size, "cat " + quoted(path) + " | " + quoted(cliProgram) + " decode - >/dev/null");
}

// A folder with its carrier files and, for the crowded one, 100,000 other files.
const carrier::CarrierFiles& saveFolder(bool crowded)
{
    static std::map<bool, carrier::CarrierFiles> made;
    if (auto found = made.find(crowded); found != made.end())
        return found->second;
    const std::string folder = bench::benchFolder() + (crowded ? "crowded/" : "empty/");
    std::filesystem::create_directories(folder);
    if (crowded) {
        for (int i = 0; i < 100000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "photo-%06d.jpg", i);
            std::ofstream(folder + name).put('x');
        }
    }
    return made.emplace(crowded, carrier::CarrierFiles::inFolder(folder)).first->second;
}

void saveIn(benchmark::State& state, std::size_t size, bool crowded)
{
    const carrier::CarrierFiles& files = saveFolder(crowded);
    cli::ConsoleView view(bench::viewText(bench::sampleBytes(size)), false);
    for (auto _ : state) {
        carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        carrier::encodeCommand(view, image, files);
    }
    state.counters["text_bytes"] = double(size);
    state.counters["file_bytes"] = double(bench::carrierFileSize(size));
}

void emptyFolderSave(benchmark::State& state, std::size_t size) { saveIn(state, size, false); }
void crowdedFolderSave(benchmark::State& state, std::size_t size) { saveIn(state, size, true); }

}

int main(int argc, char** argv)
{
    const bench::NamedMeasure pipeMeasures[] = {
        { "pipe_copy", pipeCopy },
        { "pipe_name_decode", nameDecode },
        { "pipe_decode", pipeDecode },
    };
    const std::size_t pictureTexts[] = { 1024 * 1024, 4 * 1024 * 1024 };
    bench::registerMeasures(pipeMeasures, pictureTexts, 3, 5);
    const bench::NamedMeasure folderMeasures[] = {
        { "folder_empty_save", emptyFolderSave },
        { "folder_crowded_save", crowdedFolderSave },
    };
    const std::size_t shortText[] = { 1024 };
    bench::registerMeasures(folderMeasures, shortText, 3);
    return bench::runBenchmarks(argc, argv);
}
