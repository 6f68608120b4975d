// Two commands on one carrier, in two real processes, behave as if they had run one after the
// other. The first command is stopped between two of its steps while it holds the folder's lock;
// the second starts then, and must wait for the first instead of running between its steps.

#include "AsNobody.h"
#include "Carriers.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "picture/Bitmap.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string driver = std::string(TALVIKA_BIN_DIR) + "/talvika-step-driver";

struct DriverRun {
    pid_t pid = -1;
    std::string outFile;
    std::string errFile;
};

DriverRun start(const std::vector<std::string>& arguments, const TempFolder& logs, const std::string& name)
{
    DriverRun run { -1, logs.file(name + ".out"), logs.file(name + ".err") };
    run.pid = ::fork();
    if (run.pid == 0) {
        ::dup2(::open(run.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        ::dup2(::open(run.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<char*> argv { const_cast<char*>(driver.c_str()) };
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(driver.c_str(), argv.data());
        ::_exit(127);
    }
    return run;
}

// The exit status and standard output, or the message, of a run that has ended.
std::string outcome(const DriverRun& run)
{
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    const auto out = readFileBytes(run.outFile);
    const auto err = readFileBytes(run.errFile);
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ": "
        + std::string(out.begin(), out.end()) + std::string(err.begin(), err.end());
}

struct Interleaving {
    const char* name;
    std::string earlierText; // resting in the folder before; empty for none
    std::vector<std::string> first; // stopped at its last argument
    std::vector<std::string> second;
    std::string firstOutcome;
    std::string secondOutcome;
    std::map<std::string, std::string> texts; // what each file holds at the end
};

void PrintTo(const Interleaving& row, std::ostream* out) { *out << row.name; }

class TakingTurns : public testing::TestWithParam<Interleaving> { };

TEST_P(TakingTurns, TheSecondCommandWaitsForTheFirst)
{
    const Interleaving& row = GetParam();
    TempFolder folder;
    TempFolder logs;
    const std::string path = folder.path().substr(0, folder.path().size() - 1);
    if (!row.earlierText.empty()) {
        RecordingView view(row.earlierText);
        carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        carrier::encodeCommand(view, image, carrier::CarrierFiles::inFolder(folder.path()));
    }
    auto withFolder = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, path);
        return arguments;
    };

    const DriverRun first = start(withFolder(row.first), logs, "first");
    int status = 0;
    ASSERT_EQ(::waitpid(first.pid, &status, WUNTRACED), first.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the first command ended before its stop: " << outcome(first);

    const DriverRun second = start(withFolder(row.second), logs, "second");
    // Time for the second command to do its harm, were it not waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(first.pid, SIGCONT);

    EXPECT_EQ(outcome(first), row.firstOutcome);
    EXPECT_EQ(outcome(second), row.secondOutcome);
    std::map<std::string, std::string> texts;
    for (const std::string& name : folder.names())
        texts[name] = storedText(folder.file(name));
    EXPECT_EQ(texts, row.texts);
}

INSTANTIATE_TEST_SUITE_P(Orders, TakingTurns,
    testing::Values(
        // In turn, the second encode cannot take the resting name and stays beside the first.
        Interleaving { "encode_then_encode", "", { "encode", "first", "after-rename-1" },
            { "encode", "second", "none" },
            "exit 0: ", "exit 0: ", { { "Code.code", "first" }, { "Code.bmp", "second" } } },
        Interleaving { "encode_then_decode", "", { "encode", "first", "before-rename-1" },
            { "decode", "none" }, "exit 0: ", "exit 0: first", { { "Code.code", "first" } } },
        Interleaving { "decode_then_encode_after_the_first_rename", "old", { "decode", "after-rename-1" },
            { "encode", "new", "none" }, "exit 0: old",
            "exit 0: ", { { "Code.code", "old" }, { "Code.bmp", "new" } } },
        Interleaving { "decode_then_encode_before_the_last_rename", "old", { "decode", "before-rename-2" },
            { "encode", "new", "none" }, "exit 0: old",
            "exit 0: ", { { "Code.code", "old" }, { "Code.bmp", "new" } } }),
    [](const auto& info) { return std::string(info.param.name); });

// Thirty encodes at once in a folder that may be written and searched but not read, which
// cannot be opened to be locked, as the user nobody. Each exit tells the truth: the text that a
// decode reads is one whose encode exited 0, and no encode that exited otherwise left its text
// under either name.
TEST(TakingTurnsInAnUnreadableFolder, EveryExitTellsTheTruth)
{
    constexpr int encodes = 30;
    // A copy of the driver that nobody may start: the build folder may lie in a folder that only
    // root may search, as a private temporary folder is.
    TempFolder programs;
    ASSERT_EQ(::chmod(programs.path().c_str(), 0755), 0);
    const std::string nobodysDriver = programs.file("talvika-step-driver");
    std::filesystem::copy_file(driver, nobodysDriver);
    std::filesystem::permissions(nobodysDriver, std::filesystem::perms(0755));
    for (int round = 0; round < 3; ++round) {
        TempFolder folder;
        TempFolder logs;
        ASSERT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0333), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < encodes; ++i) {
            const std::string text = "text " + std::to_string(i);
            const std::string err = logs.file(std::to_string(i) + ".err");
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(126);
                ::execl(nobodysDriver.c_str(), nobodysDriver.c_str(), "encode", folder.path().c_str(),
                    text.c_str(), "none", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            children.push_back(pid);
        }
        std::set<std::string> succeeded;
        std::set<std::string> failed;
        for (int i = 0; i < encodes; ++i) {
            int status = 0;
            ::waitpid(children[std::size_t(i)], &status, 0);
            const auto err = readFileBytes(logs.file(std::to_string(i) + ".err"));
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            (ok ? succeeded : failed).insert("text " + std::to_string(i));
            EXPECT_TRUE(ok) << "encode " << i << ": " << std::string(err.begin(), err.end());
        }
        const carrier::CarrierFiles files = carrier::CarrierFiles::inFolder(folder.path());
        ASSERT_TRUE(succeeded.count(storedText(files.currentName())))
            << "round " << round << ": " << storedText(files.currentName());
        for (const std::string& name : { files.workingName, files.restingName }) {
            if (std::filesystem::exists(name)) {
                EXPECT_FALSE(failed.count(storedText(name))) << "round " << round << ": " << name;
            }
        }
        EXPECT_EQ(folder.names(), (std::vector<std::string> { ".talvika-lock", "Code.bmp", "Code.code" }));
    }
}

}
