// Faults of the disk and the file system while the commands save and load the carrier file.
// Each fault must end the command with its error, name the system's cause, and leave the
// previous carrier file whole under its name.

#include "FaultInjection.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "platform/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using carrier::CarrierFiles;
using carrier::CarrierImage;
using platform::messages::cannotCreateFile;
using platform::messages::cannotOpenFile;
using Names = std::vector<std::string>;

namespace {

// What the hooks below act on; plain function pointers cannot carry it.
int injectedError = 0;
std::size_t roomLeft = 0;
std::string targetPath;

bool createsFile(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

ssize_t fillsUp(int fd, const void* data, std::size_t size)
{
    if (roomLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = ::write(fd, data, std::min(size, roomLeft));
    if (written > 0)
        roomLeft -= std::size_t(written);
    return written;
}

int refusesNewFiles(const char* path, int flags, mode_t mode)
{
    if (createsFile(flags)) {
        errno = injectedError;
        return -1;
    }
    return ::open(path, flags, mode);
}

int refusesTheTarget(const char* path, int flags, mode_t mode)
{
    if (path == targetPath) {
        errno = injectedError;
        return -1;
    }
    return ::open(path, flags, mode);
}

int removesTheTargetFirst(const char* path, int flags, mode_t mode)
{
    if (path == targetPath)
        ::unlink(path);
    return ::open(path, flags, mode);
}

int refusesLinks(int, const char*, int, const char*, int)
{
    errno = injectedError;
    return -1;
}

int failsToFlush(int)
{
    errno = injectedError;
    return -1;
}

int refusesRenames(const char*, const char*)
{
    errno = injectedError;
    return -1;
}

ssize_t failsToRead(int, void*, std::size_t, off_t)
{
    errno = injectedError;
    return -1;
}

// A folder with the carrier file of an earlier encode command resting in it.
class CarrierFolder {
public:
    CarrierFolder()
    {
        RecordingView view("old text");
        carrier::encodeCommand(view, image, files);
        previous = readFileBytes(files.restingName);
    }

    TempFolder folder;
    CarrierFiles files = CarrierFiles::inFolder(folder.path());
    CarrierImage image { carrier::freshWidth, carrier::freshHeight };
    std::vector<std::uint8_t> previous;
};

struct SaveFaultCase {
    const char* name;
    int errorNumber;
    void (*inject)();
};

class SaveFault : public testing::TestWithParam<SaveFaultCase> { };

void PrintTo(const SaveFaultCase& fault, std::ostream* out) { *out << fault.name; }

TEST_P(SaveFault, EndsTheEncodeCommandAndKeepsThePreviousFile)
{
    CarrierFolder carrierFolder;
    const CarrierFiles& files = carrierFolder.files;
    RecordingView view("new");
    {
        FaultInjection injection;
        injectedError = GetParam().errorNumber;
        GetParam().inject();
        EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, carrierFolder.image, files); }),
            cannotCreateFile(files.workingName, GetParam().errorNumber));
    }
    // The fields and the carrier show the new text; on disk nothing changed.
    EXPECT_EQ(view.lengthCaption, "3");
    EXPECT_EQ(view.progressPosition, 3);
    EXPECT_EQ(carrier::getLength(*carrierFolder.image.carrier()), 3);
    EXPECT_EQ(carrierFolder.folder.names(), Names { "Code.code" });
    EXPECT_EQ(readFileBytes(files.restingName), carrierFolder.previous);

    // Once the fault is gone the next save succeeds. It cannot take the resting name, which the
    // older file holds, so it stays beside it.
    carrier::encodeCommand(view, carrierFolder.image, files);
    EXPECT_EQ(carrierFolder.folder.names(), (Names { "Code.bmp", "Code.code" }));
    EXPECT_EQ(readFileBytes(files.restingName), carrierFolder.previous);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFault,
    testing::Values(SaveFaultCase { "disk_fills_up_in_the_middle", ENOSPC,
                        [] {
                            roomLeft = 4096;
                            platform::systemCalls().write = fillsUp;
                        } },
        SaveFaultCase {
            "folder_not_writable", EACCES, [] { platform::systemCalls().open = refusesNewFiles; } },
        SaveFaultCase {
            "read_only_file_system", EROFS, [] { platform::systemCalls().open = refusesNewFiles; } },
        SaveFaultCase {
            "no_room_for_another_name", ENOSPC, [] { platform::systemCalls().linkat = refusesLinks; } },
        SaveFaultCase { "flush_to_disk_fails", EIO, [] { platform::systemCalls().fsync = failsToFlush; } },
        SaveFaultCase { "rename_refused", EBUSY, [] { platform::systemCalls().rename = refusesRenames; } }),
    [](const testing::TestParamInfo<SaveFaultCase>& info) { return info.param.name; });

struct LoadFaultCase {
    const char* name;
    int errorNumber;
    void (*inject)();
    bool fileRemains;
};

class LoadFault : public testing::TestWithParam<LoadFaultCase> { };

void PrintTo(const LoadFaultCase& fault, std::ostream* out) { *out << fault.name; }

TEST_P(LoadFault, EndsTheDecodeCommandAndKeepsTheFile)
{
    CarrierFolder carrierFolder;
    const CarrierFiles& files = carrierFolder.files;
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView view;
    view.output = "earlier output";
    view.lengthCaption = "7";
    {
        FaultInjection injection;
        injectedError = GetParam().errorNumber;
        targetPath = files.workingName;
        GetParam().inject();
        EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }),
            cannotOpenFile(files.workingName, GetParam().errorNumber));
    }
    // The output was cleared before the load; the rest stays as it was, and the file keeps the
    // working name that the first rename gave it.
    EXPECT_EQ(view.output, "");
    EXPECT_EQ(view.lengthCaption, "7");
    EXPECT_FALSE(image.isPresent());
    if (GetParam().fileRemains) {
        EXPECT_EQ(carrierFolder.folder.names(), Names { "Code.bmp" });
        EXPECT_EQ(readFileBytes(files.workingName), carrierFolder.previous);
    } else {
        EXPECT_EQ(carrierFolder.folder.names(), Names {});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadFault,
    testing::Values(LoadFaultCase { "file_not_readable", EACCES,
                        [] { platform::systemCalls().open = refusesTheTarget; }, true },
        LoadFaultCase { "read_fails", EIO, [] { platform::systemCalls().pread = failsToRead; }, true },
        LoadFaultCase { "file_vanishes_after_the_rename", ENOENT,
            [] { platform::systemCalls().open = removesTheTargetFirst; }, false }),
    [](const testing::TestParamInfo<LoadFaultCase>& info) { return info.param.name; });

TEST(RealFault, WorkingNameIsAFolder)
{
    CarrierFolder carrierFolder;
    const CarrierFiles& files = carrierFolder.files;
    ASSERT_EQ(::mkdir(files.workingName.c_str(), 0755), 0);

    RecordingView view("new");
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, carrierFolder.image, files); }),
        cannotCreateFile(files.workingName, EISDIR));
    EXPECT_EQ(carrierFolder.folder.names(), (Names { "Code.bmp", "Code.code" }));

    // The first rename of the decode command finds the working name taken and does nothing.
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }),
        cannotOpenFile(files.workingName, EISDIR));
    EXPECT_EQ(carrierFolder.folder.names(), (Names { "Code.bmp", "Code.code" }));
    EXPECT_EQ(readFileBytes(files.restingName), carrierFolder.previous);
}

// A named pipe under the working name has no writer: the load must refuse it, not wait.
TEST(RealFault, WorkingNameIsANamedPipe)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::inFolder(folder.path());
    ASSERT_EQ(::mkfifo(files.workingName.c_str(), 0644), 0);
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView view;
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }),
        cannotOpenFile(files.workingName, EINVAL));
    EXPECT_EQ(folder.names(), Names { "Code.bmp" });
}

// Permission bits do not stop root, so these two run only for other users.
TEST(RealFault, FolderNotWritable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    CarrierFolder carrierFolder;
    ASSERT_EQ(::chmod(carrierFolder.folder.path().c_str(), 0555), 0);
    RecordingView view("new");
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, carrierFolder.image, carrierFolder.files); }),
        cannotCreateFile(carrierFolder.files.workingName, EACCES));
    EXPECT_EQ(carrierFolder.folder.names(), Names { "Code.code" });
    EXPECT_EQ(readFileBytes(carrierFolder.files.restingName), carrierFolder.previous);
}

TEST(RealFault, FileNotReadable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read any file";
    CarrierFolder carrierFolder;
    ASSERT_EQ(::chmod(carrierFolder.files.restingName.c_str(), 0), 0);
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView view;
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, carrierFolder.files); }),
        cannotOpenFile(carrierFolder.files.workingName, EACCES));
    EXPECT_EQ(carrierFolder.folder.names(), Names { "Code.bmp" });
}

// A real disk that fills up: a RAM disk of 1 MiB, where mounting one is allowed.
TEST(RealFault, DiskFillsUp)
{
    TempFolder outer;
    const std::string disk = outer.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("talvika-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a RAM disk: " << platform::systemCause(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount { disk };

    const CarrierFiles files = CarrierFiles::inFolder(disk + "/");
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView view("old text");
    carrier::encodeCommand(view, image, files);
    const auto previous = readFileBytes(files.restingName);

    // 100,002 by 17 pixels of 3 bytes: about 5 MB.
    view.source = std::string(100000, 'x');
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, image, files); }),
        cannotCreateFile(files.workingName, ENOSPC));
    EXPECT_EQ(readFileBytes(files.restingName), previous);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, Names { "Code.code" });
}

// A save killed after its file got a temporary name and before it took the real one leaves the
// temporary behind. The next save removes it, but not the temporary of a save still running.
TEST(AbandonedTemporary, IsRemovedByTheNextSave)
{
    CarrierFolder carrierFolder;
    const std::string abandoned = carrierFolder.folder.file(".Code.bmp.1234.tmp");
    const std::string running = carrierFolder.folder.file(".Code.bmp.5678.tmp");
    const std::string unrelated = carrierFolder.folder.file(".Other.bmp.1234.tmp");
    for (const std::string& path : { abandoned, running, unrelated })
        writeFileBytes(path, { 1, 2, 3 });
    const int runningSave = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(runningSave, 0);
    ASSERT_EQ(::flock(runningSave, LOCK_EX), 0);

    RecordingView view("new");
    carrier::encodeCommand(view, carrierFolder.image, carrierFolder.files);
    ::close(runningSave);
    EXPECT_EQ(carrierFolder.folder.names(),
        (Names { ".Code.bmp.5678.tmp", ".Other.bmp.1234.tmp", "Code.bmp", "Code.code" }));
}

}
