// Pictures named on the command line that are not regular files, as the shell's idioms give
// them: a named pipe, <(…), /dev/stdin. They are read once through, as standard input is, and a
// folder or a socket is refused with its own cause.

#include "Carriers.h"
#include "PngBuilder.h"
#include "TempFolder.h"
#include "files/FolderLock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>

namespace {

struct StreamCase {
    const char* name;
    // A bash command run in a folder that holds good.bmp, a carrier of "streamed", and cover.png;
    // P is the program.
    const char* command;
    int status;
    const char* out;
    const char* err;
    bool folderLocked = false; // another command holds the lock on the current folder
};

void PrintTo(const StreamCase& row, std::ostream* out) { *out << row.name; }

class NamedStream : public testing::TestWithParam<StreamCase> {
protected:
    TempFolder folder;
};

TEST_P(NamedStream, IsReadAsAStream)
{
    const StreamCase& row = GetParam();
    ASSERT_EQ(encodeText(carrier::CarrierFiles::single(folder.file("good.bmp")), "streamed"), "no error");
    PngBuilder cover;
    cover.width = 40;
    cover.height = 20;
    cover.samples.assign(40 * 20 * 3, 0x80);
    writeFileBytes(folder.file("cover.png"), cover.build());
    std::filesystem::create_directory(folder.file("tools"));
    std::filesystem::copy_file(
        std::string(TALVIKA_BIN_DIR) + "/talvika-cli", folder.file("tools/talvika-cli"));
    std::optional<files::FolderLock> held;
    if (row.folderLocked)
        held.emplace(folder.path());

    const std::string script
        = "cd '" + folder.path() + "' && P=./tools/talvika-cli && { " + row.command + "; } >stdout 2>stderr";
    writeFileBytes(folder.file("script"), std::vector<std::uint8_t>(script.begin(), script.end()));
    const int status = std::system(("timeout 20 bash '" + folder.file("script") + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const auto out = readFileBytes(folder.file("stdout"));
    const auto err = readFileBytes(folder.file("stderr"));
    EXPECT_EQ(WEXITSTATUS(status), row.status);
    EXPECT_EQ(std::string(out.begin(), out.end()), row.out);
    EXPECT_EQ(std::string(err.begin(), err.end()), row.err);
}

INSTANTIATE_TEST_SUITE_P(Shell, NamedStream,
    testing::Values(StreamCase { "process_substitution", "$P decode <(cat good.bmp)", 0, "streamed", "" },
        StreamCase { "dev_stdin_from_a_pipe", "cat good.bmp | $P decode /dev/stdin", 0, "streamed", "" },
        StreamCase { "dev_stdin_from_a_file", "$P decode /dev/stdin <good.bmp", 0, "streamed", "" },
        // decode - does not wait for the lock on the current folder, which it never reads.
        StreamCase { "standard_input_without_the_lock", "$P decode - <good.bmp", 0, "streamed", "", true },
        StreamCase {
            "named_pipe", "mkfifo fifo && { cat good.bmp >fifo & } && $P decode fifo", 0, "streamed", "" },
        StreamCase { "info_of_a_pipe", "$P info <(cat good.bmp) | grep Stored", 0, "Stored length: 8\n", "" },
        StreamCase { "cover_from_a_pipe",
            "echo -n hidden | $P encode --raw --from <(cat cover.png) --to out.bmp && $P decode out.bmp", 0,
            "hidden", "" },
        StreamCase { "text_from_a_pipe", "$P encode --raw --to out.bmp <(echo -n piped) && $P decode out.bmp",
            0, "piped", "" },
        StreamCase { "folder", "mkdir pictures && $P decode pictures", 1, "",
            "talvika-cli: Cannot open file \"pictures\". Is a directory.\n" },
        StreamCase { "socket",
            "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"sock\")' && $P decode sock", 1,
            "", "talvika-cli: Cannot open file \"sock\". It is a socket, not a regular file.\n" }),
    [](const auto& info) { return std::string(info.param.name); });

}
