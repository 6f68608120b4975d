// Faults of the disk and the file system while the commands save and load the carrier file.
// Each fault must end the command with its error, name the system's cause, and leave the
// previous carrier file whole under its name.

#include "AsNobody.h"
#include "Carriers.h"
#include "ErrorOf.h"
#include "FakeDisk.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/DurableSave.h"
#include "files/TemporaryNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using base::messages::cannotCreateFile;
using base::messages::cannotOpenFile;
using carrier::CarrierFiles;
using carrier::CarrierImage;
using Names = std::vector<std::string>;

namespace {

// Disks with one fault each. A fault that fails a call gives the row's error number.
struct FailingDisk : FakeDisk {
    explicit FailingDisk(int errorNumber) : error(errorNumber) { }
    int fail()
    {
        errno = error;
        return -1;
    }
    int error;
};

struct DiskThatFillsUp : FailingDisk {
    using FailingDisk::FailingDisk;
    std::size_t roomLeft = 4096;
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        if (roomLeft == 0)
            return fail();
        const ssize_t written = RealDisk::write(fd, data, std::min(size, roomLeft));
        if (written > 0)
            roomLeft -= std::size_t(written);
        return written;
    }
};

struct DiskThatRefusesNewFiles : FailingDisk {
    using FailingDisk::FailingDisk;
    int openAt(int folder, const char* path, int flags, mode_t mode) override
    {
        return createsFile(flags) ? fail() : FakeDisk::openAt(folder, path, flags, mode);
    }
};

struct DiskThatRefusesLinks : FailingDisk {
    using FailingDisk::FailingDisk;
    int linkAt(int, const char*, int, const char*, int) override { return fail(); }
};

struct DiskThatCannotFlush : FailingDisk {
    using FailingDisk::FailingDisk;
    int fsync(int) override { return fail(); }
};

struct DiskThatRefusesRenames : FailingDisk {
    using FailingDisk::FailingDisk;
    int renameAt2(int, const char*, int, const char*, unsigned) override { return fail(); }
};

// Refuses to open one file, or removes it just before it is opened.
struct DiskThatLosesAFile : FailingDisk {
    DiskThatLosesAFile(int errorNumber, std::string path, bool removes)
        : FailingDisk(errorNumber)
        , target(std::move(path))
        , removesIt(removes)
    {
    }
    int openAt(int folder, const char* path, int flags, mode_t mode) override
    {
        if (path == target && !removesIt)
            return fail();
        if (path == target)
            ::unlink(path);
        return FakeDisk::openAt(folder, path, flags, mode);
    }
    std::string target;
    bool removesIt;
};

struct DiskThatCannotRead : FailingDisk {
    using FailingDisk::FailingDisk;
    ssize_t pread(int, void*, std::size_t, off_t) override { return fail(); }
};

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
    std::unique_ptr<FakeDisk> (*disk)(int errorNumber);
};

template<typename Disk>
std::unique_ptr<FakeDisk> make(int errorNumber)
{
    return std::make_unique<Disk>(errorNumber);
}

class SaveFault : public testing::TestWithParam<SaveFaultCase> { };

void PrintTo(const SaveFaultCase& fault, std::ostream* out) { *out << fault.name; }

TEST_P(SaveFault, EndsTheEncodeCommandAndKeepsThePreviousFile)
{
    CarrierFolder carrierFolder;
    const CarrierFiles& files = carrierFolder.files;
    RecordingView view("new");
    {
        const auto disk = GetParam().disk(GetParam().errorNumber);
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
    testing::Values(SaveFaultCase { "disk_fills_up_in_the_middle", ENOSPC, make<DiskThatFillsUp> },
        SaveFaultCase { "folder_not_writable", EACCES, make<DiskThatRefusesNewFiles> },
        SaveFaultCase { "read_only_file_system", EROFS, make<DiskThatRefusesNewFiles> },
        SaveFaultCase { "no_room_for_another_name", ENOSPC, make<DiskThatRefusesLinks> },
        SaveFaultCase { "flush_to_disk_fails", EIO, make<DiskThatCannotFlush> },
        SaveFaultCase { "rename_refused", EBUSY, make<DiskThatRefusesRenames> }),
    [](const testing::TestParamInfo<SaveFaultCase>& info) { return info.param.name; });

// A PNG carrier goes to its temporary file a pixel chunk at a time as it is compressed. A save
// that fails part way, whether the disk fills up or the writer itself gives up, leaves no
// temporary file, unnamed or named, and the previous carrier whole under its name.
struct StreamFaultCase {
    const char* name;
    std::size_t roomLeft; // the bytes written before the disk is full; 0 for a writer that throws
    bool unnamedFiles;
};

class StreamedSaveFault : public testing::TestWithParam<StreamFaultCase> { };

void PrintTo(const StreamFaultCase& fault, std::ostream* out) { *out << fault.name; }

struct DiskThatFillsUpWithoutUnnamedFiles : DiskThatFillsUp {
    using DiskThatFillsUp::DiskThatFillsUp;
    int openAt(int folder, const char* path, int flags, mode_t mode) override
    {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return DiskThatFillsUp::openAt(folder, path, flags, mode);
    }
};

TEST_P(StreamedSaveFault, LeavesNoTemporaryAndKeepsThePreviousFile)
{
    TempFolder folder;
    const CarrierFiles files = CarrierFiles::singleForSaving(folder.file("carrier.png"));
    CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView old("old text");
    carrier::encodeCommand(old, image, files);
    const std::vector<std::uint8_t> previous = readFileBytes(files.workingName);

    // Bytes that deflate cannot shrink: a file of several pixel chunks of 256 KiB.
    std::string text(1 << 20, '\0');
    std::uint32_t state = 1;
    for (char& c : text)
        c = char((state = state * 1103515245 + 12345) >> 24);
    RecordingView view(text);
    std::unique_ptr<DiskThatFillsUp> disk = GetParam().unnamedFiles
        ? std::make_unique<DiskThatFillsUp>(ENOSPC)
        : std::make_unique<DiskThatFillsUpWithoutUnnamedFiles>(ENOSPC);
    const std::size_t room = GetParam().roomLeft;
    disk->roomLeft = room > 0 ? room : std::size_t(-1);
    const std::string error = errorOf([&] {
        if (room > 0) {
            carrier::encodeCommand(view, image, files, carrier::rawBytes());
            return;
        }
        std::ignore = files::streamFileDurably(files.workingName, [](const files::SaveSink& sink) {
            const std::vector<std::uint8_t> piece(1 << 18, 7);
            sink(piece);
            sink(piece);
            throw base::Error("The picture could not be made.");
        });
    });
    const auto& calls = disk->calls;
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "create .carrier.png.talvika-save.*") != calls.end(),
        !GetParam().unnamedFiles);
    disk.reset();
    EXPECT_EQ(
        error, room > 0 ? cannotCreateFile(files.workingName, ENOSPC) : "The picture could not be made.");
    EXPECT_EQ(folder.names(), Names { "carrier.png" });
    EXPECT_EQ(readFileBytes(files.workingName), previous);
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamedSaveFault,
    testing::Values(StreamFaultCase { "disk_full_in_the_headers", 20, true },
        StreamFaultCase { "disk_full_in_the_first_pixel_chunk", 4096, true },
        StreamFaultCase { "disk_full_after_two_pixel_chunks", (1 << 19) + 100, true },
        StreamFaultCase { "disk_full_after_two_pixel_chunks_of_a_named_file", (1 << 19) + 100, false },
        StreamFaultCase { "writer_gives_up", 0, true },
        StreamFaultCase { "writer_gives_up_in_a_named_file", 0, false }),
    [](const testing::TestParamInfo<StreamFaultCase>& info) { return info.param.name; });

struct LoadFaultCase {
    const char* name;
    int errorNumber;
    std::unique_ptr<FakeDisk> (*disk)(int errorNumber, const std::string& workingName);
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
        const auto disk = GetParam().disk(GetParam().errorNumber, files.workingName);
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
                        [](int error, const std::string& path) -> std::unique_ptr<FakeDisk> {
                            return std::make_unique<DiskThatLosesAFile>(error, path, false);
                        },
                        true },
        LoadFaultCase { "read_fails", EIO,
            [](int error, const std::string&) -> std::unique_ptr<FakeDisk> {
                return std::make_unique<DiskThatCannotRead>(error);
            },
            true },
        LoadFaultCase { "file_vanishes_after_the_rename", ENOENT,
            [](int error, const std::string& path) -> std::unique_ptr<FakeDisk> {
                return std::make_unique<DiskThatLosesAFile>(error, path, true);
            },
            false }),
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
        cannotOpenFile(files.workingName, "It is a named pipe, not a regular file"));
    EXPECT_EQ(folder.names(), Names { "Code.bmp" });
}

// Permission bits do not stop root, so these two run as the user nobody.
TEST(RealFault, FolderNotWritable)
{
    CarrierFolder carrierFolder;
    ASSERT_EQ(::chmod(carrierFolder.folder.path().c_str(), 0555), 0);
    EXPECT_EQ(asNobody([&] {
        RecordingView view("new");
        return errorOf([&] { carrier::encodeCommand(view, carrierFolder.image, carrierFolder.files); });
    }),
        cannotCreateFile(carrierFolder.files.workingName, EACCES));
    EXPECT_EQ(carrierFolder.folder.names(), Names { "Code.code" });
    EXPECT_EQ(readFileBytes(carrierFolder.files.restingName), carrierFolder.previous);
}

TEST(RealFault, FileNotReadable)
{
    CarrierFolder carrierFolder;
    ASSERT_EQ(::chown(carrierFolder.folder.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(carrierFolder.files.restingName.c_str(), 0), 0);
    EXPECT_EQ(asNobody([&] {
        CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        RecordingView view;
        return errorOf([&] { carrier::decodeCommand(view, image, carrierFolder.files); });
    }),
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
        GTEST_SKIP() << "cannot mount a RAM disk: " << base::systemCause(errno);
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
// temporary behind. The next save removes it, but not the temporary of a save still running, not
// a folder under such a name, and never a file of the user's that merely looks like one. The
// save then writes under a free temporary name.
TEST(AbandonedTemporary, IsRemovedByTheNextSaveAndNothingElse)
{
    CarrierFolder carrierFolder;
    const std::string running = files::temporaryNameOf("Code.bmp", 0);
    const std::string abandoned = files::temporaryNameOf("Code.bmp", 1);
    const std::string folderLikeOne = files::temporaryNameOf("Code.bmp", 2);
    const std::string abandonedToo = files::temporaryNameOf("Code.bmp", 3);
    const Names kept { ".Code.bmp.0123456789abcdef.tmp", ".Code.bmp.notes.tmp",
        ".Code.bmp.talvika-save.0123456789abcdef", ".Code.bmp.talvika-save.notes", ".Code.bmp.tmp",
        files::temporaryNameOf("Code.code", 0), files::temporaryNameOf("Code.bmp", 4), ".report.bmp.v2.tmp" };
    for (const std::string& name : kept)
        writeFileBytes(carrierFolder.folder.file(name), { 1, 2, 3 });
    for (const std::string& name : { running, abandoned, abandonedToo })
        writeFileBytes(carrierFolder.folder.file(name), { 1, 2, 3 });
    ASSERT_EQ(::mkdir(carrierFolder.folder.file(folderLikeOne).c_str(), 0755), 0);
    const int runningSave = ::open(carrierFolder.folder.file(running).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(runningSave, 0);
    ASSERT_EQ(::flock(runningSave, LOCK_EX), 0);

    RecordingView view("new");
    carrier::encodeCommand(view, carrierFolder.image, carrierFolder.files);
    ::close(runningSave);
    Names expected = kept;
    expected.insert(expected.end(), { running, folderLikeOne, "Code.bmp", "Code.code" });
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(carrierFolder.folder.names(), expected);
    EXPECT_EQ(storedText(carrierFolder.files.workingName), "new");
}

}
