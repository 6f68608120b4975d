// What a save may replace and what it keeps. Only nothing or a regular file that the process
// could write in place is replaced; a link, a device, a pipe, a socket or a folder under the name
// stays exactly as it was. A replaced file keeps its permission bits, owner and group.

#include "AsNobody.h"
#include "Carriers.h"
#include "ErrorOf.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Messages.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/FileMessages.h"
#include "files/Paths.h"
#include "files/TemporaryNames.h"
#include "picture/Bitmap.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using base::messages::cannotCreateFile;
using carrier::CarrierFiles;
using carrier::CarrierImage;
using Names = std::vector<std::string>;

namespace {

// The kind and content of what stands under a name, to tell that a refused save left it alone.
std::string describe(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, std::size_t(std::max<ssize_t>(length, 0)));
    }
    if (S_ISREG(status.st_mode)) {
        const auto bytes = readFileBytes(path);
        return "file of " + std::to_string(bytes.size()) + " bytes";
    }
    return "mode " + std::to_string(status.st_mode & S_IFMT) + " rdev " + std::to_string(status.st_rdev);
}

struct StandingCase {
    const char* name;
    // Puts the thing under path; gives the reason when the system does not allow it here.
    std::string (*make)(const std::string& path, TempFolder& folder);
    std::string cause; // why the save refuses; empty when it replaces
};

void PrintTo(const StandingCase& row, std::ostream* out) { *out << row.name; }

std::string makeFile(const std::string& path, TempFolder&)
{
    writeFileBytes(path, { 'u', 's', 'e', 'r' });
    return {};
}

std::string makeLink(const std::string& path, TempFolder& folder)
{
    writeFileBytes(folder.file("elsewhere.bmp"), { 'k', 'e', 'e', 'p' });
    return ::symlink(folder.file("elsewhere.bmp").c_str(), path.c_str()) == 0 ? "" : "symlink failed";
}

std::string makeDanglingLink(const std::string& path, TempFolder& folder)
{
    return ::symlink(folder.file("nowhere.bmp").c_str(), path.c_str()) == 0 ? "" : "symlink failed";
}

std::string makePipe(const std::string& path, TempFolder&)
{
    return ::mkfifo(path.c_str(), 0644) == 0 ? "" : "mkfifo failed";
}

std::string makeDevice(const std::string& path, TempFolder&)
{
    // The same device as /dev/null.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return "mknod needs root: " + base::systemCause(errno);
    return {};
}

std::string makeSocket(const std::string& path, TempFolder&)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return "path too long for a socket";
    path.copy(address.sun_path, path.size());
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
    return bound == 0 ? "" : "bind failed";
}

std::string makeFolder(const std::string& path, TempFolder&)
{
    return ::mkdir(path.c_str(), 0755) == 0 ? "" : "mkdir failed";
}

// Each row for a file named with --to and for the carrier's own name in its folder.
class SaveTarget : public testing::TestWithParam<std::tuple<StandingCase, bool>> { };

TEST_P(SaveTarget, ReplacesOnlyARegularFile)
{
    const auto& [row, ownName] = GetParam();
    TempFolder folder;
    const CarrierFiles files
        = ownName ? CarrierFiles::inFolder(folder.path()) : CarrierFiles::single(folder.file("secret.bmp"));
    if (row.make) {
        const std::string reason = row.make(files.workingName, folder);
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
    const std::string before = describe(files.workingName);
    const Names namesBefore = folder.names();
    const std::string elsewhere = describe(folder.file("elsewhere.bmp"));

    const std::string result = encodeText(files, "text");
    if (row.cause.empty()) {
        EXPECT_EQ(result, "no error");
        EXPECT_EQ(storedText(ownName ? files.restingName : files.workingName), "text");
        return;
    }
    EXPECT_EQ(result, cannotCreateFile(files.workingName, row.cause));
    EXPECT_EQ(describe(files.workingName), before);
    EXPECT_EQ(describe(folder.file("elsewhere.bmp")), elsewhere);
    EXPECT_EQ(folder.names(), namesBefore) << "no temporary file may stay";
}

INSTANTIATE_TEST_SUITE_P(Standing, SaveTarget,
    testing::Combine(testing::Values(StandingCase { "nothing", nullptr, "" },
                         StandingCase { "regular_file", makeFile, "" },
                         StandingCase { "link_to_a_file", makeLink,
                             "It is a symbolic link, which a save does not follow" },
                         StandingCase { "dangling_link", makeDanglingLink,
                             "It is a symbolic link, which a save does not follow" },
                         StandingCase { "named_pipe", makePipe, "It is a named pipe, not a regular file" },
                         StandingCase { "device", makeDevice, "It is a device, not a regular file" },
                         StandingCase { "socket", makeSocket, "It is a socket, not a regular file" },
                         StandingCase { "folder", makeFolder, base::systemCause(EISDIR) }),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) ? "_own_name" : "_named_file");
    });

struct AttributesCase {
    const char* name;
    bool existing;
    mode_t mode; // of the existing file, or the umask for a new one
    uid_t owner;
    mode_t expectedMode;
};

void PrintTo(const AttributesCase& row, std::ostream* out) { *out << row.name; }

class SaveKeeps : public testing::TestWithParam<AttributesCase> { };

TEST_P(SaveKeeps, TheModeAndOwnerOfTheFileItReplaces)
{
    const AttributesCase& row = GetParam();
    if (row.owner != ::geteuid() && ::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    TempFolder folder;
    const std::string path = folder.file("secret.bmp");
    const mode_t savedMask = ::umask(row.existing ? 022 : row.mode);
    if (row.existing) {
        ASSERT_EQ(encodeText(CarrierFiles::single(path), "old"), "no error");
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        ASSERT_EQ(::chown(path.c_str(), row.owner, row.owner == 0 ? 0 : row.owner), 0);
    }
    const std::string result = encodeText(CarrierFiles::single(path), "new");
    ::umask(savedMask);
    ASSERT_EQ(result, "no error");
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.expectedMode);
    EXPECT_EQ(status.st_uid, row.existing ? row.owner : ::geteuid());
    EXPECT_EQ(storedText(path), "new");
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKeeps,
    testing::Values(AttributesCase { "new_file_takes_the_umask", false, 027, ::geteuid(), 0640 },
        AttributesCase { "new_file_with_an_open_umask", false, 0, ::geteuid(), 0666 },
        AttributesCase { "private_file_stays_private", true, 0600, ::geteuid(), 0600 },
        AttributesCase { "group_readable_file", true, 0640, ::geteuid(), 0640 },
        AttributesCase { "file_of_another_user_keeps_its_owner", true, 0604, nobody, 0604 }),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that the user nobody owns, with nobody's carrier file in it.
class NobodysFolder : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    }
    TempFolder folder;
};

TEST_F(NobodysFolder, ReadOnlyFileIsNotReplaced)
{
    const std::string path = folder.file("secret.bmp");
    ASSERT_EQ(encodeText(CarrierFiles::single(path), "old"), "no error");
    ASSERT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(asNobody([&] { return encodeText(CarrierFiles::single(path), "new"); }),
        cannotCreateFile(path, EACCES));
    EXPECT_EQ(storedText(path), "old");
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
}

// A program folder that the user may read but not write: decode reads the carrier where it rests,
// and encode still fails.
TEST_F(NobodysFolder, ReadOnlyProgramFolderIsDecodedInPlace)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(encodeText(files, "readable"), "no error");
    const std::string output = asNobody([&] { return decodeText(files); });
    EXPECT_EQ(output, "readable");
    EXPECT_EQ(folder.names(), Names { "Code.code" });
    EXPECT_EQ(
        asNobody([&] { return encodeText(files, "new"); }), cannotCreateFile(files.workingName, EACCES));
    EXPECT_EQ(folder.names(), Names { "Code.code" });
}

}

namespace {

// The permission bits and the access list of a file, as getfacl shows them.
std::string permissions(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    const std::string listing = path + ".acl";
    const std::string command = "getfacl --omit-header --absolute-names '" + path + "' >'" + listing + "'";
    if (std::system(command.c_str()) != 0)
        return "getfacl failed";
    const auto bytes = readFileBytes(listing);
    ::unlink(listing.c_str());
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    return std::string(mode) + "\n" + std::string(bytes.begin(), bytes.end());
}

bool setAccessList(const std::string& options, const std::string& path)
{
    return std::system(("setfacl " + options + " '" + path + "'").c_str()) == 0;
}

struct PrivacyCase {
    const char* name;
    bool ownName; // the carrier's own names, where a new Code.bmp beside Code.code is saved
    mode_t mode;
    const char* accessList; // setfacl's -m argument, or none
    const char* folderDefault; // a default list of the folder, or none
};

void PrintTo(const PrivacyCase& row, std::ostream* out) { *out << row.name; }

class SavePrivacy : public testing::TestWithParam<PrivacyCase> { };

// The new file takes the permissions of the file that holds the current text: the one it
// replaces, or the resting carrier when the working name is free. No one gains access.
TEST_P(SavePrivacy, TheNewFileHasThePermissionsOfTheFileThatHeldTheText)
{
    const PrivacyCase& row = GetParam();
    TempFolder folder;
    const CarrierFiles files = row.ownName ? CarrierFiles::inFolder(folder.path())
                                           : CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(files, "old"), "no error");
    const std::string holder = row.ownName ? files.restingName : files.workingName;
    ASSERT_EQ(::chmod(holder.c_str(), row.mode), 0);
    if (row.accessList) {
        ASSERT_TRUE(setAccessList(std::string("-m ") + row.accessList, holder));
    }
    if (row.folderDefault) {
        ASSERT_TRUE(setAccessList(std::string("-d -m ") + row.folderDefault, folder.path()));
    }
    const std::string before = permissions(holder);

    ASSERT_EQ(encodeText(files, "new"), "no error");
    EXPECT_EQ(permissions(files.workingName), before);
    EXPECT_EQ(storedText(files.workingName), "new");
}

INSTANTIATE_TEST_SUITE_P(Files, SavePrivacy,
    testing::Values(PrivacyCase { "private_resting_carrier", true, 0600, nullptr, nullptr },
        PrivacyCase { "group_readable_resting_carrier", true, 0640, nullptr, nullptr },
        PrivacyCase { "resting_carrier_shared_with_one_user", true, 0600, "u:nobody:r", nullptr },
        PrivacyCase { "replaced_file_shared_with_one_user", false, 0600, "u:nobody:r", nullptr },
        PrivacyCase { "replaced_file_shared_with_a_group", false, 0600, "g:nogroup:rw", nullptr },
        PrivacyCase {
            "replaced_file_without_a_list_in_a_folder_with_one", false, 0600, nullptr, "u:nobody:rw" },
        PrivacyCase { "resting_carrier_with_a_list_in_a_folder_with_another", true, 0640, "u:nobody:r",
            "g:nogroup:rw" }),
    [](const auto& info) { return std::string(info.param.name); });

struct NameLengthCase {
    const char* name;
    std::string fileName;
};

void PrintTo(const NameLengthCase& row, std::ostream* out) { *out << row.name; }

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

class SaveNameLength : public testing::TestWithParam<NameLengthCase> { };

// Every name the system allows can be saved and replaced, and no temporary name stays.
TEST_P(SaveNameLength, IsSavedAndReplacedWithoutATemporaryLeft)
{
    const std::string& fileName = GetParam().fileName;
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::single(folder.file(fileName));
    EXPECT_EQ(encodeText(files, "old"), "no error");
    EXPECT_EQ(encodeText(files, "new"), "no error");
    EXPECT_EQ(storedText(files.workingName), "new");
    EXPECT_EQ(folder.names(), Names { fileName });
    EXPECT_LE(files::temporaryNameOf(fileName, 3).size(), 255u);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveNameLength,
    testing::Values(NameLengthCase { "224_bytes", repeated("a", 224) },
        NameLengthCase { "225_bytes", repeated("a", 225) },
        NameLengthCase { "255_bytes", repeated("a", 255) },
        NameLengthCase { "255_bytes_of_two_byte_letters", "a" + repeated("\xD0\xB6", 127) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveNameLength, LongNamesThatDifferOnlyAtTheEndHaveTheirOwnTemporaryNames)
{
    const std::string stem = repeated("a", 250);
    EXPECT_NE(files::temporaryNameOf(stem + "1.bmp", 0), files::temporaryNameOf(stem + "2.bmp", 0));
    // The cut keeps whole letters.
    EXPECT_TRUE(files::temporaryNameOf("a" + repeated("\xD0\xB6", 127), 0)
                    .starts_with(".a" + repeated("\xD0\xB6", 111) + ".talvika-save."));
}

struct ForeignCase {
    const char* name;
    std::string (*make)(const std::string& path, TempFolder& folder);
    std::string cause;
};

void PrintTo(const ForeignCase& row, std::ostream* out) { *out << row.name; }

class ForeignRestingName : public testing::TestWithParam<ForeignCase> { };

// Something else than a file under Code.code stays where it is: decode refuses it without a
// rename, and a later encode still saves.
TEST_P(ForeignRestingName, IsLeftWhereItIsAndEncodeStillWorks)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    const std::string reason = GetParam().make(files.restingName, folder);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    const std::string before = describe(files.restingName);
    const Names namesBefore = folder.names();
    RecordingView view;
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }),
        base::messages::cannotOpenFile(files.restingName, GetParam().cause));
    EXPECT_EQ(folder.names(), namesBefore);
    EXPECT_EQ(describe(files.restingName), before);

    EXPECT_EQ(encodeText(files, "text"), "no error");
    EXPECT_EQ(storedText(files.workingName), "text");
    EXPECT_EQ(describe(files.restingName), before);
    // The new file is a new one: it takes nothing from what stands under the resting name.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status { };
    ASSERT_EQ(::stat(files.workingName.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
}

INSTANTIATE_TEST_SUITE_P(Standing, ForeignRestingName,
    testing::Values(ForeignCase { "folder", makeFolder, base::systemCause(EISDIR) },
        ForeignCase { "named_pipe", makePipe, "It is a named pipe, not a regular file" },
        ForeignCase { "link_to_a_carrier", makeLink, "It is a symbolic link, which is not followed" },
        ForeignCase { "socket", makeSocket, "It is a socket, not a regular file" },
        ForeignCase { "device", makeDevice, "It is a device, not a regular file" }),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that may be written and searched but not read, as another user: the folder cannot be
// opened to lock or to flush, and the commands still save and load by name, under the lock of a
// lock file in it, and flush its file system.
TEST_F(NobodysFolder, WritableButUnreadableFolderIsSavedAndDecoded)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0333), 0);
    EXPECT_EQ(asNobody([&] { return encodeText(files, "first"); }), "no error");
    EXPECT_EQ(asNobody([&] { return decodeText(files); }), "first");
    EXPECT_EQ(asNobody([&] { return encodeText(files, "second"); }), "no error");
    // The folder cannot be opened to be locked, so the commands lock a file of their own in it.
    EXPECT_EQ(folder.names(), (Names { ".talvika-lock", "Code.bmp", "Code.code" }));
    EXPECT_EQ(storedText(files.workingName), "second");
}

// In such a folder, a folder under every name that a lock file may take leaves the commands no
// lock: they fail with the lock's message and make nothing there.
TEST_F(NobodysFolder, WithNoFreeLockFileNameTheCommandsFail)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    Names names;
    for (const std::string name :
        { ".talvika-lock", ".talvika-lock.1", ".talvika-lock.2", ".talvika-lock.3" }) {
        ASSERT_EQ(::mkdir(folder.file(name).c_str(), 0755), 0);
        names.push_back(name);
    }
    ASSERT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0333), 0);
    const std::string refusal = files::messages::cannotLockFolder(files::folderOf(files.workingName), EEXIST);
    EXPECT_EQ(asNobody([&] { return encodeText(files, "text"); }), refusal);
    EXPECT_EQ(asNobody([&] { return decodeText(files); }), refusal);
    EXPECT_EQ(folder.names(), names);
}

// A folder of another user's that may be searched but neither read nor written: there is no lock
// to take and nothing to change, so a decode reads the carrier where it rests, and an encode fails
// as it would in any folder it may not write.
TEST_F(NobodysFolder, SearchableOnlyFolderIsDecodedInPlace)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(encodeText(files, "resting"), "no error");
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    EXPECT_EQ(asNobody([&] { return decodeText(files); }), "resting");
    EXPECT_EQ(
        asNobody([&] { return encodeText(files, "new"); }), cannotCreateFile(files.workingName, EACCES));
    EXPECT_EQ(folder.names(), Names { "Code.code" });
}

// In a sticky folder that everyone may write, another user has made files under all four
// temporary names of Code.bmp, which the save may neither remove nor replace. The save goes on
// under a temporary name of the same form with random digits, and leaves the other user's files
// as they were.
TEST_F(NobodysFolder, SavesBesideAnotherUsersFilesAtTheTemporaryNames)
{
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
    Names names { "Code.code" };
    for (int slot = 0; slot < 4; ++slot) {
        names.push_back(files::temporaryNameOf("Code.bmp", slot));
        writeFileBytes(folder.file(names.back()), { 'm', 'i', 'n', 'e' });
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(asNobody([&] { return encodeText(files, "saved"); }), "no error");
    EXPECT_EQ(folder.names(), names);
    EXPECT_EQ(storedText(files.restingName), "saved");
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(readFileBytes(folder.file(files::temporaryNameOf("Code.bmp", slot))),
            (std::vector<std::uint8_t> { 'm', 'i', 'n', 'e' }));
    }
}

}

namespace {

// A save replaces the name, as editors do: another hard link keeps the old text.
TEST(SaveHardLink, ReplacesTheNameAndLeavesTheOtherLinkWithTheOldText)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    ASSERT_EQ(::link(named.workingName.c_str(), folder.file("copy.bmp").c_str()), 0);
    EXPECT_EQ(encodeText(named, "new"), "no error");
    EXPECT_EQ(storedText(named.workingName), "new");
    EXPECT_EQ(storedText(folder.file("copy.bmp")), "old");
}

}
