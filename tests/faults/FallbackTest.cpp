// Saves on file systems and systems that lack what a save prefers: unnamed files (O_TMPFILE),
// renameat2's flags, or /proc. Each still ends with the whole new file under its name and no
// temporary file beside it. And the flushes that make names durable, which must not be dropped.

#include "Carriers.h"
#include "ErrorOf.h"
#include "FakeDisk.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Messages.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "cli/ConsoleView.h"
#include "files/CarrierLocation.h"
#include "files/FileMessages.h"
#include "files/FolderLock.h"
#include "files/Renames.h"
#include "files/TemporaryNames.h"
#include "picture/Bitmap.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using carrier::CarrierFiles;
using carrier::CarrierImage;
using Names = std::vector<std::string>;

namespace {

bool called(const FakeDisk& disk, const std::string& call)
{
    return std::find(disk.calls.begin(), disk.calls.end(), call) != disk.calls.end();
}

struct WithoutUnnamedFiles : FakeDisk {
    int openAt(int folder, const char* path, int flags, mode_t mode) override
    {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return FakeDisk::openAt(folder, path, flags, mode);
    }
};

struct WithoutRenameFlags : FakeDisk {
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        if (flags != 0) {
            calls.push_back("renameAt2 refused");
            errno = EINVAL;
            return -1;
        }
        return FakeDisk::renameAt2(fromFolder, from, toFolder, to, flags);
    }
};

// No /proc: a path through /proc/self/fd names nothing. Without the capability that
// AT_EMPTY_PATH needs either, an unnamed file cannot be given a name at all.
struct WithoutProc : FakeDisk {
    explicit WithoutProc(bool emptyPathToo = false) : noEmptyPath(emptyPathToo) { }
    int linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override
    {
        if (std::string(from).starts_with("/proc/") || (noEmptyPath && (flags & AT_EMPTY_PATH))) {
            calls.push_back("linkAt refused");
            errno = ENOENT;
            return -1;
        }
        return FakeDisk::linkAt(fromFolder, from, toFolder, to, flags);
    }
    ssize_t readLink(const char*, char*, std::size_t) override
    {
        errno = ENOENT;
        return -1;
    }
    bool noEmptyPath;
};

struct FallbackCase {
    const char* name;
    std::unique_ptr<FakeDisk> (*disk)();
    std::string call; // a call that shows the fallback was taken
};

void PrintTo(const FallbackCase& row, std::ostream* out) { *out << row.name; }

class SaveFallback : public testing::TestWithParam<FallbackCase> { };

TEST_P(SaveFallback, CreatesAndReplacesTheWholeFileAndLeavesNoTemporary)
{
    TempFolder folder;
    const CarrierFiles carrierFiles = CarrierFiles::inFolder(folder.path());
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    // A PNG file is handed to the save as it is made, and made again where a first try fails.
    const CarrierFiles png = CarrierFiles::singleForSaving(folder.file("secret.png"));
    const auto disk = GetParam().disk();
    EXPECT_EQ(encodeText(named, "first"), "no error");
    EXPECT_EQ(encodeText(named, "second"), "no error");
    EXPECT_EQ(encodeText(carrierFiles, "third"), "no error");
    EXPECT_EQ(encodeText(carrierFiles, "fourth"), "no error");
    EXPECT_EQ(encodeText(png, "fifth"), "no error");
    EXPECT_EQ(encodeText(png, "sixth"), "no error");
    EXPECT_TRUE(called(*disk, GetParam().call)) << GetParam().call;

    EXPECT_EQ(folder.names(), (Names { "Code.bmp", "Code.code", "secret.bmp", "secret.png" }));
    EXPECT_EQ(storedText(named.workingName), "second");
    EXPECT_EQ(storedText(carrierFiles.restingName), "third");
    EXPECT_EQ(storedText(carrierFiles.workingName), "fourth");
    EXPECT_EQ(storedText(picture::decodePicture(readFileBytes(png.workingName), "secret.png")), "sixth");
}

INSTANTIATE_TEST_SUITE_P(Systems, SaveFallback,
    testing::Values(FallbackCase { "no_unnamed_files",
                        []() -> std::unique_ptr<FakeDisk> { return std::make_unique<WithoutUnnamedFiles>(); },
                        "create .secret.bmp.talvika-save.*" },
        FallbackCase { "no_renameat2_flags",
            []() -> std::unique_ptr<FakeDisk> { return std::make_unique<WithoutRenameFlags>(); },
            "linkAt .secret.bmp.talvika-save.* secret.bmp" },
        // A link from the descriptor itself needs CAP_DAC_READ_SEARCH; others write a named file.
        FallbackCase { "no_proc",
            []() -> std::unique_ptr<FakeDisk> { return std::make_unique<WithoutProc>(); },
            ::geteuid() == 0 ? "linkAt  .secret.bmp.talvika-save.*" : "create .secret.bmp.talvika-save.*" },
        FallbackCase { "no_proc_and_no_empty_path_links",
            []() -> std::unique_ptr<FakeDisk> { return std::make_unique<WithoutProc>(true); },
            "create .secret.bmp.talvika-save.*" }),
    [](const auto& info) { return std::string(info.param.name); });

// Without renameat2's flags a rename that must not replace is a hard link and an unlink: it
// reports what it did as the rename does, and never replaces a file.
TEST(RenameWithoutFlags, MovesToAFreeNameOnlyAndSaysSo)
{
    TempFolder folder;
    const WithoutRenameFlags disk;
    writeFileBytes(folder.file("Code.bmp"), { 'n', 'e', 'w' });
    EXPECT_TRUE(files::renameNoReplace(folder.file("Code.bmp"), folder.file("Code.code")));
    EXPECT_EQ(folder.names(), Names { "Code.code" });

    writeFileBytes(folder.file("Code.bmp"), { 'o', 't', 'h', 'e', 'r' });
    EXPECT_FALSE(files::renameNoReplace(folder.file("Code.bmp"), folder.file("Code.code")));
    EXPECT_EQ(folder.names(), (Names { "Code.bmp", "Code.code" }));
    EXPECT_EQ(readFileBytes(folder.file("Code.code")), (std::vector<std::uint8_t> { 'n', 'e', 'w' }));

    EXPECT_FALSE(files::renameNoReplace(folder.file("missing"), folder.file("Code.new")));
    EXPECT_EQ(folder.names(), (Names { "Code.bmp", "Code.code" }));
    EXPECT_TRUE(called(disk, "renameAt2 refused"));
}

// A save that cannot give the new file the old one's permissions stops before it writes a byte,
// and the old file keeps its text.
struct PermissionsRefused : FakeDisk {
    int fchmod(int, mode_t) override
    {
        errno = EPERM;
        return -1;
    }
};

TEST(KeptAttributes, ASaveThatCannotKeepThePermissionsStopsAndLeavesTheOldFile)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    {
        const PermissionsRefused disk;
        EXPECT_EQ(encodeText(named, "new"), base::messages::cannotCreateFile(named.workingName, EPERM));
    }
    EXPECT_EQ(storedText(named.workingName), "old");
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
}

// Fails the nth flush of a folder: the first belongs to the save, the second to the rename to the
// resting name.
struct FolderFlushFails : FakeDisk {
    explicit FolderFlushFails(int failing) : nth(failing) { }
    int fsync(int fd) override
    {
        if (isFolder(fd) && ++seen == nth) {
            errno = EIO;
            return -1;
        }
        return FakeDisk::fsync(fd);
    }
    int nth;
    int seen = 0;
};

TEST(DurableNames, TheFolderIsFlushedAfterTheSaveAndAfterTheRenameToTheRestingName)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    FakeDisk disk;
    ASSERT_EQ(encodeText(files, "text"), "no error");
    Names steps;
    std::copy_if(disk.calls.begin(), disk.calls.end(), std::back_inserter(steps),
        [](const std::string& call) { return call.starts_with("renameAt2") || call == "fsync folder"; });
    EXPECT_EQ(steps,
        (Names { "renameAt2 .Code.bmp.talvika-save.* Code.bmp", "fsync folder",
            "renameAt2 Code.bmp Code.code", "fsync folder" }));
}

// The flush comes after the rename, so the new text has its name already: the command fails,
// because the text may not survive a power cut, but it says that the text was saved.
TEST(DurableNames, AFailedFolderFlushIsReportedAsSuchWithTheTextSaved)
{
    for (int nth : { 1, 2 }) {
        TempFolder folder;
        const CarrierFiles files = CarrierFiles::inFolder(folder.path());
        FolderFlushFails disk(nth);
        EXPECT_EQ(encodeText(files, "text"),
            nth == 1 ? files::messages::savedButNotFlushed(files.workingName, EIO)
                     : files::messages::renamedButNotFlushed(files.restingName, EIO))
            << "flush " << nth;
        EXPECT_EQ(storedText(nth == 1 ? files.workingName : files.restingName), "text") << "flush " << nth;
    }
}

// Without its own path the program cannot know its folder, and no other folder stands in for it.
// A cause of 0 stands for a path as long as the whole buffer, whose end the system cut off.
struct WithoutProgramPath : FakeDisk {
    explicit WithoutProgramPath(int cause) : error(cause) { }
    ssize_t readLink(const char*, char* buffer, std::size_t size) override
    {
        if (error == 0) {
            std::fill_n(buffer, size, 'a');
            buffer[0] = '/';
            return ssize_t(size);
        }
        errno = error;
        return -1;
    }
    int error;
};

TEST(ProgramFolder, UnknownFolderFailsTheCommandsAndWritesNothing)
{
    for (int cause : { ENOENT, ENAMETOOLONG, 0 }) {
        TempFolder folder;
        const auto current = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        std::string encoded;
        std::string decoded;
        {
            WithoutProgramPath disk(cause);
            const CarrierFiles files = CarrierFiles::inCarrierFolder(files::CarrierLocation::program);
            encoded = encodeText(files, "text");
            RecordingView view;
            CarrierImage image(carrier::freshWidth, carrier::freshHeight);
            decoded = errorOf([&] { carrier::decodeCommand(view, image, files); });
        }
        std::filesystem::current_path(current);
        EXPECT_EQ(encoded, files::messages::programFolderUnknown(cause == 0 ? ENAMETOOLONG : cause));
        EXPECT_EQ(decoded, files::messages::programFolderUnknown(cause == 0 ? ENAMETOOLONG : cause));
        EXPECT_EQ(folder.names(), Names {});
    }
}

// With neither XDG_DATA_HOME nor HOME an absolute path, a build that keeps its carrier files in
// the user's data folder has no folder for them; a relative one would put them wherever the
// program starts.
TEST(UserCarrierFolder, UnknownFolderFailsTheCommandsAndWritesNothing)
{
    TempFolder folder;
    const auto current = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ::setenv("XDG_DATA_HOME", "data", 1);
    ::unsetenv("HOME");
    const CarrierFiles files = CarrierFiles::inCarrierFolder(files::CarrierLocation::user);
    const std::string encoded = encodeText(files, "text");
    RecordingView view;
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    const std::string decoded = errorOf([&] { carrier::decodeCommand(view, image, files); });
    std::filesystem::current_path(current);
    EXPECT_EQ(encoded, files::messages::noDataFolder);
    EXPECT_EQ(decoded, files::messages::noDataFolder);
    EXPECT_EQ(folder.names(), Names {});
}

TEST(FolderLock, IsRefusedWithAMessageWhenAnotherCommandHoldsItTooLong)
{
    TempFolder folder;
    const files::FolderLock held(folder.path());
    EXPECT_EQ(errorOf([&] { files::FolderLock(folder.path(), std::chrono::seconds(1)); }),
        files::messages::folderBusy(folder.path(), 1));
}

}

namespace {

// Something is put under the name between the save's look and its rename, as another program
// could do. The exchange of names finds it, puts it back and refuses.
struct SwapsInAPipe : FakeDisk {
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        if (flags == RENAME_EXCHANGE && !swapped) {
            swapped = true;
            ::unlinkat(toFolder, to, 0);
            ::mkfifoat(toFolder, to, 0644);
        }
        return FakeDisk::renameAt2(fromFolder, from, toFolder, to, flags);
    }
    bool swapped = false;
};

TEST(SaveRace, APipePutUnderTheNameAfterTheLookIsPutBackAndTheSaveRefused)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    SwapsInAPipe disk;
    EXPECT_EQ(encodeText(named, "new"),
        base::messages::cannotCreateFile(named.workingName, "It is a named pipe, not a regular file"));
    struct stat status { };
    ASSERT_EQ(::lstat(named.workingName.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
}

// Renames refused as in a folder or on a file system that may not be written, and for another
// reason.
struct RenamesRefused : FakeDisk {
    explicit RenamesRefused(int cause) : error(cause) { }
    int renameAt2(int, const char*, int, const char*, unsigned) override
    {
        errno = error;
        return -1;
    }
    int error;
};

struct InPlaceCase {
    const char* name;
    int error;
    bool newerFileToo; // a Code.bmp beside the Code.code
    std::string expected; // the output, or the error
};

void PrintTo(const InPlaceCase& row, std::ostream* out) { *out << row.name; }

class DecodeWithoutRenames : public testing::TestWithParam<InPlaceCase> { };

TEST_P(DecodeWithoutRenames, ReadsTheRestingFileWhereItIsOnlyWhenTheFolderMayNotBeWritten)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(encodeText(files, "resting"), "no error");
    if (GetParam().newerFileToo) {
        ASSERT_EQ(encodeText(files, "newer"), "no error");
    }
    const Names before = folder.names();
    RenamesRefused disk(GetParam().error);
    RecordingView view;
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    const std::string error = errorOf([&] { carrier::decodeCommand(view, image, files); });
    EXPECT_EQ(error == "no error" ? view.output : error,
        GetParam().expected == "{missing}" ? base::messages::cannotOpenFile(files.workingName, ENOENT)
                                           : GetParam().expected);
    EXPECT_EQ(folder.names(), before);
}

INSTANTIATE_TEST_SUITE_P(Causes, DecodeWithoutRenames,
    testing::Values(InPlaceCase { "read_only_file_system", EROFS, false, "resting" },
        InPlaceCase { "folder_not_writable", EACCES, false, "resting" },
        InPlaceCase { "not_permitted", EPERM, false, "resting" },
        InPlaceCase { "read_only_with_a_newer_file", EROFS, true, "newer" },
        InPlaceCase { "busy", EBUSY, false, "{missing}" }),
    [](const auto& info) { return std::string(info.param.name); });

}

namespace {

// Faults at and after the exchange of names: the exchange itself fails, with a cause other than
// its not being supported, or is not supported and the look at the name before the plain rename
// fails, or the look at the file that came out fails, and with it the exchange back, or the
// removal of the old file. The save must say where each text is and never remove the only copy
// of one.
struct FaultsAfterTheExchange : FakeDisk {
    bool exchangeFails = false;
    bool unsupportedAndNameLookFails = false;
    bool lookFails = false;
    bool putBackFails = false;
    bool removalFails = false;
    bool exchanged = false;
    bool exchangeRefused = false;

    static bool isTemporary(const char* path)
    {
        return std::string(path).find(".talvika-save.") != std::string::npos;
    }
    int statAt(int folder, const char* path, struct stat* status, int flags) override
    {
        if (exchangeRefused && !isTemporary(path)) {
            errno = EIO;
            return -1;
        }
        if (exchanged && lookFails && isTemporary(path)) {
            errno = EIO;
            return -1;
        }
        return FakeDisk::statAt(folder, path, status, flags);
    }
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        if (flags == RENAME_EXCHANGE) {
            if (exchangeFails) {
                errno = EIO;
                return -1;
            }
            if (unsupportedAndNameLookFails) {
                exchangeRefused = true;
                errno = EINVAL;
                return -1;
            }
            if (exchanged && putBackFails) {
                errno = EBUSY;
                return -1;
            }
            exchanged = true;
        }
        return FakeDisk::renameAt2(fromFolder, from, toFolder, to, flags);
    }
    int unlinkAt(int folder, const char* path, int flags) override
    {
        if (exchanged && removalFails && isTemporary(path)) {
            errno = EBUSY;
            return -1;
        }
        return FakeDisk::unlinkAt(folder, path, flags);
    }
};

struct ExchangeFaultCase {
    const char* name;
    bool lookFails;
    bool putBackFails;
    bool removalFails;
    bool exchangeFails = false;
    bool unsupportedAndNameLookFails = false;
};

void PrintTo(const ExchangeFaultCase& row, std::ostream* out) { *out << row.name; }

class ExchangeFault : public testing::TestWithParam<ExchangeFaultCase> { };

TEST_P(ExchangeFault, SaysWhereEachTextIsAndRemovesNoOnlyCopy)
{
    const ExchangeFaultCase& row = GetParam();
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    const std::string hidden = folder.file(files::temporaryNameOf("secret.bmp", 0));
    std::string result;
    RecordingView view("new");
    {
        FaultsAfterTheExchange disk;
        disk.lookFails = row.lookFails;
        disk.putBackFails = row.putBackFails;
        disk.removalFails = row.removalFails;
        disk.exchangeFails = row.exchangeFails;
        disk.unsupportedAndNameLookFails = row.unsupportedAndNameLookFails;
        CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        result = errorOf([&] { carrier::encodeCommand(view, image, named); });
    }
    if (row.removalFails) {
        // The new text has its name; the old one is kept hidden and the user is told so.
        EXPECT_EQ(result, "no error");
        EXPECT_EQ(view.notes, Names { files::messages::oldFileLeft(named.workingName, hidden, EBUSY) });
        EXPECT_EQ(storedText(named.workingName), "new");
        EXPECT_EQ(storedText(hidden), "old");
    } else if (row.putBackFails) {
        EXPECT_EQ(result,
            files::messages::namesNotPutBack(named.workingName, base::systemCause(EIO), hidden, EBUSY));
        EXPECT_EQ(storedText(named.workingName), "new");
        EXPECT_EQ(storedText(hidden), "old");
    } else {
        // The real cause, and the old text back under its name.
        EXPECT_EQ(result, base::messages::cannotCreateFile(named.workingName, EIO));
        EXPECT_EQ(storedText(named.workingName), "old");
        EXPECT_EQ(folder.names(), Names { "secret.bmp" });
    }
    // The next save clears what was left.
    EXPECT_EQ(encodeText(named, "next"), "no error");
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
}

INSTANTIATE_TEST_SUITE_P(Faults, ExchangeFault,
    testing::Values(ExchangeFaultCase { "look_fails", true, false, false },
        ExchangeFaultCase { "look_and_exchange_back_fail", true, true, false },
        ExchangeFaultCase { "old_file_cannot_be_removed", false, false, true },
        ExchangeFaultCase { "exchange_fails", false, false, false, true },
        ExchangeFaultCase {
            "exchange_unsupported_and_the_name_cannot_be_looked_at", false, false, false, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A file system that keeps no access lists for the new file: rather than let the group bits,
// which hold the old list's mask, open the file to the group, the save closes it to all others.
struct WithoutAccessLists : FakeDisk {
    int setAttribute(int, const char*, const void*, std::size_t) override
    {
        errno = EOPNOTSUPP;
        return -1;
    }
};

TEST(AccessList, ThatCannotBeKeptClosesTheFileToOthers)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    ASSERT_EQ(::chmod(named.workingName.c_str(), 0604), 0);
    ASSERT_EQ(std::system(("setfacl -m u:nobody:rw '" + named.workingName + "'").c_str()), 0);
    {
        WithoutAccessLists disk;
        ASSERT_EQ(encodeText(named, "new"), "no error");
    }
    struct stat status { };
    ASSERT_EQ(::stat(named.workingName.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Nor can the file then be closed to others: the save stops, and the old file keeps its text.
struct WithoutAccessListsOrPrivacy : WithoutAccessLists {
    int fchmod(int fd, mode_t mode) override
    {
        if ((mode & 077) == 0) {
            errno = EPERM;
            return -1;
        }
        return WithoutAccessLists::fchmod(fd, mode);
    }
};

TEST(AccessList, ThatCannotBeKeptNorClosedStopsTheSave)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    ASSERT_EQ(::chmod(named.workingName.c_str(), 0604), 0);
    ASSERT_EQ(std::system(("setfacl -m u:nobody:rw '" + named.workingName + "'").c_str()), 0);
    {
        WithoutAccessListsOrPrivacy disk;
        EXPECT_EQ(encodeText(named, "new"), base::messages::cannotCreateFile(named.workingName, EPERM));
    }
    EXPECT_EQ(storedText(named.workingName), "old");
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
}

// The lock cannot be taken: the folder may not be reached, or its file system has no locks. The
// command goes on at once rather than wait for a lock that another command holds; its own steps
// fail where they need the folder.
struct FolderLockUnavailable : FakeDisk {
    explicit FolderLockUnavailable(bool opening) : openingFails(opening) { }
    int openAt(int folder, const char* path, int flags, mode_t mode) override
    {
        if (openingFails && (flags & O_DIRECTORY)) {
            errno = EACCES;
            return -1;
        }
        return FakeDisk::openAt(folder, path, flags, mode);
    }
    int flock(int fd, int operation) override
    {
        if (isFolder(fd)) {
            errno = ENOLCK;
            return -1;
        }
        return FakeDisk::flock(fd, operation);
    }
    bool openingFails;
};

TEST(FolderLock, GoesOnWithoutTheLockWhereItCannotBeTaken)
{
    for (const bool openingFails : { true, false }) {
        TempFolder folder;
        const files::FolderLock held(folder.path());
        FolderLockUnavailable disk(openingFails);
        EXPECT_EQ(errorOf([&] { files::FolderLock(folder.path(), std::chrono::seconds(1)); }), "no error")
            << (openingFails ? "folder cannot be opened" : "no locks");
    }
}

}

namespace {

// What the real disk takes for a terminal: a pseudo-terminal is one, a file and a pipe are not.
TEST(FolderLock, KnowsATerminalFromAFileOrAPipe)
{
    int terminal = -1;
    int other = -1;
    ASSERT_EQ(::openpty(&other, &terminal, nullptr, nullptr, nullptr), 0);
    TempFolder folder;
    const int file = ::open(folder.file("log").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    int pipe[2] = { -1, -1 };
    ASSERT_EQ(::pipe(pipe), 0);
    files::RealDisk real;
    EXPECT_TRUE(real.isTerminal(terminal));
    EXPECT_FALSE(real.isTerminal(file));
    EXPECT_FALSE(real.isTerminal(pipe[1]));
    for (const int fd : { terminal, other, file, pipe[0], pipe[1] })
        ::close(fd);
}

// A wait of more than a second is handed once to the caller, which prints nothing itself; a
// command hands it to its view.
TEST(FolderLock, TellsOnceThatItWaits)
{
    TempFolder folder;
    std::vector<std::string> told;
    {
        const files::FolderLock held(folder.path());
        const std::string error = errorOf([&] {
            files::FolderLock(folder.path(), std::chrono::milliseconds(1500), {},
                [&](const std::string& notice) { told.push_back(notice); });
        });
        EXPECT_EQ(error, files::messages::folderBusy(folder.path(), 1));
        EXPECT_EQ(told, Names { files::messages::waitingForFolder(folder.path()) });
    }
    auto held = std::make_unique<files::FolderLock>(folder.path());
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        held.reset();
    });
    RecordingView view("after the wait");
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, image, CarrierFiles::inFolder(folder.path())); }),
        "no error");
    letGo.join();
    EXPECT_EQ(view.notes, Names { files::messages::waitingForFolder(folder.path()) });
}

// The console view tells a wait where a person watches standard error, and a note always.
TEST(ConsoleView, TellsAWaitOnATerminalAndANoteAlways)
{
    for (const bool terminal : { true, false }) {
        cli::ConsoleView view({}, terminal);
        testing::internal::CaptureStderr();
        view.tellWaiting("waiting");
        view.tellNote("a note");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), terminal ? "waiting\na note\n" : "a note\n");
    }
}

}
