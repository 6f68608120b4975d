/*
 * Checks which of two names a carrier file goes by, which folder it lies in, and how saving and
 * reading treat the two names. The names are built from a folder path that ends in a slash, either
 * the program's own folder or one worked out from two environment values. A rename that refuses to
 * replace links the parts: a first save ends as Code.code, while a later one finds that name taken
 * and stays as Code.bmp. So where both exist, Code.bmp is the one to read. Tests that touch the
 * disk work in a temporary folder of their own.
 */
#include "carrier/CarrierFiles.h"

#include "Carriers.h"
#include "ErrorOf.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "carrier/Commands.h"
#include "files/CarrierLocation.h"
#include "files/FileMessages.h"
#include "files/FileSystem.h"

#include <filesystem>
#include <gtest/gtest.h>

using carrier::CarrierFiles;

struct NameCase {
    const char* name;
    // Must end in a slash, since the test appends the file name to it directly.
    std::string folder;
    std::string resting;
};

// Rows are named in test output by their names alone.
void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

class CarrierNames : public testing::TestWithParam<NameCase> { };

// The working name is the folder plus Code.bmp, and the resting name differs from it in the
// extension alone, so a dot in a folder's name has to survive.
TEST_P(CarrierNames, FollowTheExtensionOfTheFileNameOnly)
{
    const CarrierFiles files = CarrierFiles::inFolder(GetParam().folder);
    EXPECT_EQ(files.workingName, GetParam().folder + "Code.bmp");
    EXPECT_EQ(files.restingName, GetParam().resting);
}

INSTANTIATE_TEST_SUITE_P(Folders, CarrierNames,
    testing::Values(NameCase { "plain", "/opt/talvika/", "/opt/talvika/Code.code" },
        NameCase { "dotted_folder", "/home/user/My.Tools/", "/home/user/My.Tools/Code.code" },
        NameCase { "root", "/", "/Code.code" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarrierNames, ExtensionSearchStopsAtTheLastSlash)
{
    // The last dot here belongs to the folder, so the extension is appended. A search over the
    // whole path would cut at that dot and give "/a.code".
    EXPECT_EQ(carrier::withExtension("/a.b/c", ".code"), "/a.b/c.code");
    EXPECT_EQ(carrier::withExtension("/a.b/c.bmp", ".code"), "/a.b/c.code");
    // Only the part from the last dot is replaced: ".bmp" goes and ".x" stays.
    EXPECT_EQ(carrier::withExtension("c.x.bmp", ".code"), "c.x.code");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram)
{
    // The expected folder is fixed when the test is built, so this holds only while the test
    // program runs from that same folder. The trailing slash is part of the result, and callers
    // append file names to it without adding one.
    const std::string folder = files::programFolder();
    EXPECT_EQ(folder, std::string(TALVIKA_BIN_DIR) + "/");
}

// The carrier folder of a build that keeps it in the user's data folder, from XDG_DATA_HOME and
// HOME (null: unset). An empty expected folder means the resolution fails with its message.
struct DataFolderCase {
    const char* name;
    // A pointer rather than a string, because null and "" are separate cases to try, though the
    // rows expect both to fall back to the home folder.
    const char* dataHome;
    const char* home;
    std::string folder;
};

void PrintTo(const DataFolderCase& row, std::ostream* out) { *out << row.name; }

class UserCarrierFolder : public testing::TestWithParam<DataFolderCase> { };

TEST_P(UserCarrierFolder, FollowsTheXdgRules)
{
    const DataFolderCase& row = GetParam();
    if (row.folder.empty()) {
        // The returned folder is dropped; what counts is the text of the error that the call
        // raises.
        EXPECT_EQ(
            errorOf([&] { files::carrierFolder(files::CarrierLocation::user, row.dataHome, row.home); }),
            files::messages::noDataFolder);
        return;
    }
    EXPECT_EQ(files::carrierFolder(files::CarrierLocation::user, row.dataHome, row.home), row.folder);
}

// A data folder counts only if it is an absolute path; otherwise the home folder is tried under
// the same condition, and with neither the call fails. "data" with an absolute home therefore
// gives the home's .local/share, while "data" with "anna" gives the error. Trailing slashes are
// folded, so "/srv/data//" gains no empty part, and "/" alone gives "/talvika/" without a doubled
// slash.
INSTANTIATE_TEST_SUITE_P(Environments, UserCarrierFolder,
    testing::Values(DataFolderCase { "data_home", "/srv/data", "/home/anna", "/srv/data/talvika/" },
        DataFolderCase { "data_home_with_slashes", "/srv/data//", "/home/anna", "/srv/data/talvika/" },
        DataFolderCase { "data_home_unset", nullptr, "/home/anna", "/home/anna/.local/share/talvika/" },
        DataFolderCase { "data_home_empty", "", "/home/anna", "/home/anna/.local/share/talvika/" },
        DataFolderCase { "data_home_relative", "data", "/home/anna", "/home/anna/.local/share/talvika/" },
        DataFolderCase { "home_with_slash", nullptr, "/home/anna/", "/home/anna/.local/share/talvika/" },
        DataFolderCase { "home_is_root", nullptr, "/", "/.local/share/talvika/" },
        DataFolderCase { "data_home_is_root", "/", nullptr, "/talvika/" },
        DataFolderCase { "data_home_without_home", "/srv/data", nullptr, "/srv/data/talvika/" },
        DataFolderCase { "no_home", nullptr, nullptr, "" }, DataFolderCase { "empty_home", "", "", "" },
        DataFolderCase { "relative_home", "data", "anna", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserCarrierFolder, IsNotReadInABuildThatKeepsItBesideTheProgram)
{
    // Both values would be usable for a user folder, so a result that took either of them into
    // account would differ from the program's folder.
    EXPECT_EQ(files::carrierFolder(files::CarrierLocation::program, "/srv/data", "/home/anna"),
        files::programFolder());
}

// A save in a data folder that does not exist yet makes it, and each missing folder above it,
// closed to everyone but the user; a folder that is there keeps its mode.
TEST(UserCarrierFolder, IsMadePrivateOnTheFirstSave)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.file("home"));
    // Sets the mode outright, because the mode that create_directory leaves depends on the umask
    // of whoever runs the test.
    std::filesystem::permissions(folder.file("home"), std::filesystem::perms(0755));
    const std::string carriers = folder.file("home/.local/share/talvika/");
    CarrierFiles files = CarrierFiles::inFolder(carriers);
    // Lets the save create the folder; the three levels below "home" do not exist at this point.
    files.makesFolder = true;
    EXPECT_EQ(encodeText(files, "text"), "no error");
    EXPECT_TRUE(std::filesystem::exists(carriers + "Code.code"));
    // Each level is checked by itself, since a private last folder would say nothing about the
    // mode of those made above it.
    for (const char* made : { "home/.local", "home/.local/share", "home/.local/share/talvika" })
        EXPECT_EQ(std::filesystem::status(folder.file(made)).permissions(), std::filesystem::perms(0700))
            << made;
    EXPECT_EQ(std::filesystem::status(folder.file("home")).permissions(), std::filesystem::perms(0755));
}

// Also the base of CurrentCarrier below, so its helpers take plain names and place them in the
// temporary folder.
class Renames : public testing::Test {
protected:
    TempFolder folder;
    void write(const std::string& name, const std::string& text)
    {
        writeFileBytes(folder.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    std::string read(const std::string& name)
    {
        const auto bytes = readFileBytes(folder.file(name));
        return { bytes.begin(), bytes.end() };
    }
};

TEST_F(Renames, MoveAFileToAFreeName)
{
    write("Code.bmp", "new");
    EXPECT_TRUE(files::renameNoReplace(folder.file("Code.bmp"), folder.file("Code.code")));
    // Comparing the full listing shows that the old name is gone as well as that the new one is
    // there.
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.code" });
    EXPECT_EQ(read("Code.code"), "new");
}

TEST_F(Renames, NeverReplaceAFile)
{
    write("Code.bmp", "new");
    write("Code.code", "old");
    // A refusal is reported by the return value, and both files must keep their contents, which is
    // why each was given a different text.
    EXPECT_FALSE(files::renameNoReplace(folder.file("Code.bmp"), folder.file("Code.code")));
    EXPECT_EQ(read("Code.bmp"), "new");
    EXPECT_EQ(read("Code.code"), "old");
}

TEST_F(Renames, OfAMissingFileChangeNothing)
{
    EXPECT_FALSE(files::renameNoReplace(folder.file("Code.code"), folder.file("Code.bmp")));
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(Renames, WithBothFilesPresentTheNewerOneIsRead)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    carrier::CarrierImage image(505, 17);
    RecordingView first("older");
    // This save finds both names free and ends as Code.code. The next one cannot take that name,
    // so its picture stays as Code.bmp.
    carrier::encodeCommand(first, image, files);
    RecordingView second("newer");
    carrier::encodeCommand(second, image, files);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Code.bmp", "Code.code" }));

    // Two runs, because a decode must leave both names as it found them: if the first swapped or
    // removed one, the second would read "older" or find a different listing.
    for (int run = 0; run < 2; ++run) {
        RecordingView reader;
        carrier::decodeCommand(reader, image, files);
        EXPECT_EQ(reader.output, "newer");
        EXPECT_EQ(folder.names(), (std::vector<std::string> { "Code.bmp", "Code.code" }));
    }
}

struct CurrentCase {
    const char* name;
    std::vector<std::string> present;
    std::string current;
};

void PrintTo(const CurrentCase& row, std::ostream* out) { *out << row.name; }

// Takes the parameter through WithParamInterface because Renames already derives from
// testing::Test, and TestWithParam would bring in a second copy of that base.
class CurrentCarrier : public Renames, public testing::WithParamInterface<CurrentCase> { };

// The file that decode reads and info describes.
TEST_P(CurrentCarrier, IsTheNewerFileOrTheOneThatExists)
{
    // Files are written in the order listed, so in the row with both names Code.bmp is written
    // first and yet is expected. The choice thus rests on which names exist, not on modification
    // times.
    for (const std::string& name : GetParam().present)
        write(name, name);
    EXPECT_EQ(CarrierFiles::inFolder(folder.path()).currentName(), folder.file(GetParam().current));
}

INSTANTIATE_TEST_SUITE_P(Names, CurrentCarrier,
    testing::Values(CurrentCase { "resting_name_only", { "Code.code" }, "Code.code" },
        CurrentCase { "working_name_only", { "Code.bmp" }, "Code.bmp" },
        CurrentCase { "both_names", { "Code.bmp", "Code.code" }, "Code.bmp" },
        // An error then names the file the commands work on.
        CurrentCase { "neither", {}, "Code.bmp" }),
    [](const auto& info) { return std::string(info.param.name); });
