// Faults at the file layer's last edges, each injected at one call of the disk seam: the
// attributes of the file a save replaces, the folder's lock and flush, and the renames on a file
// system without renameat2's flags. Each command ends with an error that says why, or succeeds
// with the files as they should be; none reports success over a text it did not store, and none
// leaves a second name of a carrier behind unsaid.

#include "Carriers.h"
#include "ErrorOf.h"
#include "FakeDisk.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Messages.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/FileMessages.h"
#include "files/FolderLock.h"
#include "files/Paths.h"
#include "files/TemporaryNames.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using carrier::CarrierFiles;
using carrier::CarrierImage;
using Names = std::vector<std::string>;
namespace messages = files::messages;

namespace {

int failWith(int error)
{
    errno = error;
    return -1;
}

bool endsWith(const char* path, const std::string& tail)
{
    const std::string text = path;
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The status of a name looked at by its path, as the attributes of the resting carrier are.
struct StatOfNameFails : FakeDisk {
    explicit StatOfNameFails(int cause) : error(cause) { }
    int statAt(int folder, const char* path, struct stat* status, int flags) override
    {
        if (folder == AT_FDCWD && endsWith(path, "Code.code") && (flags & AT_SYMLINK_NOFOLLOW))
            return failWith(error);
        return FakeDisk::statAt(folder, path, status, flags);
    }
    int error;
};

// The access list of a file, by its descriptor or by its name.
struct AccessListFails : FakeDisk {
    explicit AccessListFails(int cause) : error(cause) { }
    ssize_t getAttribute(int, const char*, void*, std::size_t) override { return failWith(error); }
    ssize_t getAttributeOfName(const char*, const char*, void*, std::size_t) override
    {
        return failWith(error);
    }
    int error;
};

// The nth opening of a folder to be read (counted from 1; 0 for every one), and where asked, its
// opening as a path.
struct FolderOpenFails : FakeDisk {
    FolderOpenFails(int opening, int cause, bool asPathToo) : nth(opening), error(cause), pathToo(asPathToo)
    {
    }
    int openAt(int at, const char* path, int flags, mode_t mode) override
    {
        if ((flags & O_DIRECTORY) && (flags & O_PATH) && pathToo)
            return failWith(error);
        const bool folder = (flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE && !(flags & O_PATH);
        if (folder && (++openings == nth || nth == 0))
            return failWith(error);
        return FakeDisk::openAt(at, path, flags, mode);
    }
    int nth;
    int error;
    bool pathToo;
    int openings = 0;
};

// The lock of a folder, the first `times` times it is asked for.
struct FolderLockFails : FakeDisk {
    FolderLockFails(int cause, int count) : error(cause), times(count) { }
    int flock(int fd, int operation) override
    {
        if (isFolder(fd) && times-- > 0)
            return failWith(error);
        return FakeDisk::flock(fd, operation);
    }
    int error;
    int times;
};

// A file system without renameat2's flags, on which the name of `unlinked` cannot be removed.
struct LinkFallbackUnlinkFails : FakeDisk {
    LinkFallbackUnlinkFails(std::string name, int cause) : unlinked(std::move(name)), error(cause) { }
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        if (flags != 0)
            return failWith(EINVAL);
        return FakeDisk::renameAt2(fromFolder, from, toFolder, to, flags);
    }
    int unlinkAt(int folder, const char* path, int flags) override
    {
        if (FakeDisk::nameIn(path) == unlinked)
            return failWith(error);
        return FakeDisk::unlinkAt(folder, path, flags);
    }
    std::string unlinked;
    int error;
};

const std::string temporary = ".Code.bmp.talvika-save.*";

struct EdgeCase {
    const char* name;
    std::function<std::unique_ptr<FakeDisk>()> disk;
    bool decode;
    bool newerFileToo; // a Code.bmp of "newer" beside the Code.code of "old"
    // What the command ends with: its error, or for a decode its output, for an encode "no error".
    std::function<std::string(const CarrierFiles&)> outcome;
    Names names; // the folder's names afterwards, the save's temporary name as FakeDisk shows it
    std::string stored; // the text that a decode reads afterwards
    std::string note = {}; // told to the view; {working} and {temporary} stand for paths
};

void PrintTo(const EdgeCase& row, std::ostream* out) { *out << row.name; }

template<typename Disk, typename... Arguments>
std::function<std::unique_ptr<FakeDisk>()> disk(Arguments... arguments)
{
    return [=] { return std::make_unique<Disk>(arguments...); };
}

std::function<std::string(const CarrierFiles&)> succeeds(std::string output = "no error")
{
    return [=](const CarrierFiles&) { return output; };
}

std::string folderOf(const CarrierFiles& files) { return files::folderOf(files.workingName); }

class HonestExit : public testing::TestWithParam<EdgeCase> { };

TEST_P(HonestExit, SaysWhyOrLeavesTheFilesAsTheyShouldBe)
{
    const EdgeCase& row = GetParam();
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(encodeText(files, "old"), "no error");
    if (row.newerFileToo) {
        ASSERT_EQ(encodeText(files, "newer"), "no error");
    }
    RecordingView view("new");
    std::string outcome;
    {
        const auto fault = row.disk();
        CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        outcome = errorOf([&] {
            if (row.decode)
                carrier::decodeCommand(view, image, files);
            else
                carrier::encodeCommand(view, image, files);
        });
        if (row.decode && outcome == "no error")
            outcome = view.output;
        Names names;
        for (const std::string& name : folder.names())
            names.push_back(FakeDisk::nameIn(name.c_str()));
        EXPECT_EQ(names, row.names);
    }
    EXPECT_EQ(outcome, row.outcome(files));
    EXPECT_EQ(storedText(files.currentName()), row.stored);
    std::string notice = row.note;
    if (const auto at = notice.find("{working}"); at != std::string::npos)
        notice.replace(at, 9, files.workingName);
    if (const auto at = notice.find("{temporary}"); at != std::string::npos) {
        const auto names = folder.names();
        const auto hidden = std::find_if(names.begin(), names.end(),
            [](const std::string& name) { return name.find(".talvika-save.") != std::string::npos; });
        notice.replace(at, 11, hidden == names.end() ? "none" : folder.file(*hidden));
    }
    EXPECT_EQ(view.notes, notice.empty() ? Names {} : Names { notice });
}

INSTANTIATE_TEST_SUITE_P(Edges, HonestExit,
    testing::Values(
        // The attributes that the new file takes cannot be read: the save stops before anything is
        // written, rather than give the new file to more users than the old one.
        EdgeCase { "resting_carrier_cannot_be_looked_at", disk<StatOfNameFails>(EIO), false, false,
            [](const CarrierFiles& files) {
                return messages::attributesNotRead(files.workingName, files.restingName, EIO);
            },
            { "Code.code" }, "old" },
        EdgeCase { "access_list_of_the_resting_carrier_unreadable", disk<AccessListFails>(EIO), false, false,
            [](const CarrierFiles& files) {
                return messages::attributesNotRead(files.workingName, files.restingName, EIO);
            },
            { "Code.code" }, "old" },
        EdgeCase { "access_list_of_the_replaced_file_unreadable", disk<AccessListFails>(EACCES), false, true,
            [](const CarrierFiles& files) {
                return messages::attributesNotRead(files.workingName, files.workingName, EACCES);
            },
            { "Code.bmp", "Code.code" }, "newer" },
        // No list, and a file system without lists, are no failure.
        EdgeCase { "no_access_list", disk<AccessListFails>(ENODATA), false, true, succeeds(),
            { "Code.bmp", "Code.code" }, "new" },
        EdgeCase { "file_system_without_access_lists", disk<AccessListFails>(EOPNOTSUPP), false, false,
            succeeds(), { "Code.bmp", "Code.code" }, "new" },
        // The folder cannot be opened for its lock, or the lock fails: the command stops and says
        // why. The lock is the command's first step, so nothing has changed.
        EdgeCase { "folder_cannot_be_opened_to_lock", disk<FolderOpenFails>(1, EIO, false), false, false,
            [](const CarrierFiles& files) { return messages::cannotLockFolder(folderOf(files), EIO); },
            { "Code.code" }, "old" },
        EdgeCase { "no_descriptor_left_to_lock_a_decode", disk<FolderOpenFails>(1, EMFILE, false), true,
            false,
            [](const CarrierFiles& files) { return messages::cannotLockFolder(folderOf(files), EMFILE); },
            { "Code.code" }, "old" },
        // A folder that cannot be opened even as a path may not be searched: there is nothing to
        // take turns over, and the save fails as it would without the lock.
        EdgeCase { "folder_not_searchable", disk<FolderOpenFails>(0, EACCES, true), false, false,
            [](const CarrierFiles& files) {
                return base::messages::cannotCreateFile(files.workingName, EACCES);
            },
            { "Code.code" }, "old" },
        EdgeCase { "lock_fails", disk<FolderLockFails>(EIO, 1), false, false,
            [](const CarrierFiles& files) { return messages::cannotLockFolder(folderOf(files), EIO); },
            { "Code.code" }, "old" },
        // A signal that interrupts the lock is no failure, nor a file system without locks.
        EdgeCase { "lock_interrupted", disk<FolderLockFails>(EINTR, 3), true, false, succeeds("old"),
            { "Code.code" }, "old" },
        EdgeCase { "file_system_without_locks", disk<FolderLockFails>(ENOLCK, 1000), false, true, succeeds(),
            { "Code.bmp", "Code.code" }, "new" },
        // The folder cannot be opened to flush a decode's last rename: the file has its name, and
        // the command says that only the flush failed.
        EdgeCase { "folder_cannot_be_opened_to_flush", disk<FolderOpenFails>(2, EIO, false), true, false,
            [](const CarrierFiles& files) { return messages::renamedButNotFlushed(files.restingName, EIO); },
            { "Code.code" }, "old" },
        // Without renameat2's flags a save links its file under the name; a temporary name that
        // cannot be removed then is told of, and stays as a second name until the next save.
        EdgeCase { "temporary_name_not_removed_after_the_link",
            disk<LinkFallbackUnlinkFails>(temporary, EBUSY), false, false, succeeds(),
            { temporary, "Code.bmp", "Code.code" }, "new",
            messages::secondNameLeft("{working}", "{temporary}", EBUSY) },
        // A command's own rename that cannot remove the old name takes the new link back, so that
        // both names stay as they were: the decode reads the carrier where it rests.
        EdgeCase { "old_name_not_removed_by_a_decode", disk<LinkFallbackUnlinkFails>("Code.code", EPERM),
            true, false, succeeds("old"), { "Code.code" }, "old" }),
    [](const auto& info) { return std::string(info.param.name); });

// Another program writes under the name twice while a save exchanges names: once between the
// save's look and its exchange, and once more before the save puts the names back. The save is
// refused, and the other program's second file, which the exchange back put under the temporary
// name, is left there and not removed as the save's own.
struct WritesUnderTheNameTwice : FakeDisk {
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        if (flags == RENAME_EXCHANGE && exchanges < 2) {
            ::unlinkat(toFolder, to, 0);
            const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const std::string text = exchanges == 0 ? "first intruder" : "second intruder";
            EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
            ::close(fd);
            ++exchanges;
        }
        return FakeDisk::renameAt2(fromFolder, from, toFolder, to, flags);
    }
    int exchanges = 0;
};

TEST(HonestExit, AFailedSaveRemovesNoOtherProgramsFile)
{
    TempFolder folder;
    const CarrierFiles named = CarrierFiles::single(folder.file("secret.bmp"));
    ASSERT_EQ(encodeText(named, "old"), "no error");
    {
        WritesUnderTheNameTwice disk;
        EXPECT_EQ(encodeText(named, "new"),
            base::messages::cannotCreateFile(named.workingName, messages::replacedDuringSave));
    }
    const std::string hidden = folder.file(files::temporaryNameOf("secret.bmp", 0));
    EXPECT_EQ(folder.names(), (Names { files::temporaryNameOf("secret.bmp", 0), "secret.bmp" }));
    const auto first = readFileBytes(named.workingName);
    const auto second = readFileBytes(hidden);
    EXPECT_EQ(std::string(first.begin(), first.end()), "first intruder");
    EXPECT_EQ(std::string(second.begin(), second.end()), "second intruder");
}

// The second name that a save could not remove is removed by the next save.
TEST(HonestExit, TheNextSaveRemovesASecondNameLeftBehind)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::single(folder.file("secret.bmp"));
    {
        LinkFallbackUnlinkFails disk(".secret.bmp.talvika-save.*", EBUSY);
        ASSERT_EQ(encodeText(files, "first"), "no error");
    }
    ASSERT_EQ(folder.names().size(), 2u);
    ASSERT_EQ(encodeText(files, "second"), "no error");
    EXPECT_EQ(folder.names(), Names { "secret.bmp" });
    EXPECT_EQ(storedText(files.workingName), "second");
}

}
