// A save killed with SIGKILL part way through must leave the carrier file either as it was or
// complete and new, and nothing else in its folder that a later save would trip over. The
// command-line program saves a carrier of about 130 MB, and is killed while it writes.

#include "Carriers.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string program = std::string(TALVIKA_BIN_DIR) + "/talvika-cli";

pid_t startEncode(const std::string& textFile, const std::string& carrierFile)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nowhere = ::open("/dev/null", O_RDWR);
        for (int stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
            ::dup2(nowhere, stream);
        ::execl(program.c_str(), program.c_str(), "encode", "--raw", "--to", carrierFile.c_str(),
            textFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Whether the process holds a file open in the folder. A new file that has no name yet shows
// as "<folder>/#<inode> (deleted)".
bool isWritingInto(pid_t pid, const std::string& folder)
{
    std::error_code error;
    for (const auto& entry :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with(folder))
            return true;
    }
    return false;
}

bool hasEnded(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// The file is the old one byte for byte, or a whole new carrier that holds the text.
void expectOldOrCompleteNew(
    const std::string& path, const std::vector<std::uint8_t>& old, const std::string& text)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    if (bytes == old)
        return;
    const picture::Bitmap saved = picture::decodeBmp(bytes);
    ASSERT_EQ(bytes.size(), picture::bmpHeaders(saved).size() + saved.pixelArray().size());
    ASSERT_EQ(carrier::getLength(saved), std::int32_t(text.size()));
    ASSERT_EQ(storedText(saved), text);
}

TEST(KilledSave, LeavesTheOldFileOrTheWholeNewOneAndNothingElse)
{
    TempFolder texts;
    TempFolder folder;
    const std::string carrierFile = folder.file("secret.bmp");

    writeFileBytes(texts.file("old.txt"), { 'o', 'l', 'd' });
    ASSERT_EQ(exitStatus(startEncode(texts.file("old.txt"), carrierFile)), 0);
    const std::vector<std::uint8_t> old = readFileBytes(carrierFile);

    // 2,500,000 bytes widen the carrier to 2,500,002 by 17 pixels: 127.5 MB at 24 bits.
    std::string text(2'500'000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    writeFileBytes(texts.file("long.txt"), { text.begin(), text.end() });

    // Killed at once when it starts writing, a little later, and much later.
    int killedWhileWriting = 0;
    for (const auto delay : { std::chrono::microseconds(0), std::chrono::microseconds(5'000),
             std::chrono::microseconds(50'000) }) {
        const pid_t pid = startEncode(texts.file("long.txt"), carrierFile);
        bool ended = false;
        while (!(ended = hasEnded(pid)) && !isWritingInto(pid, folder.path()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!ended) {
            std::this_thread::sleep_for(delay);
            ::kill(pid, SIGKILL);
            const int status = exitStatus(pid);
            killedWhileWriting += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        expectOldOrCompleteNew(carrierFile, old, text);
        EXPECT_EQ(folder.names(), std::vector<std::string> { "secret.bmp" });
    }

    EXPECT_GT(killedWhileWriting, 0) << "every save ended before it could be killed";

    // A later save is not disturbed by what the killed ones left.
    ASSERT_EQ(exitStatus(startEncode(texts.file("old.txt"), carrierFile)), 0);
    EXPECT_EQ(readFileBytes(carrierFile), old);
    EXPECT_EQ(folder.names(), std::vector<std::string> { "secret.bmp" });
}

}
