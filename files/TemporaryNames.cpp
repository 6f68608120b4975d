#include "TemporaryNames.h"

#include "DiskInterface.h"
#include "FileDescriptor.h"
#include "FileKinds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>

namespace files {

namespace {

    // A save's temporary file is ".<name>.talvika-save.<16 hex digits>" in the folder of the file
    // it becomes: a name that carries the program's name, which no person would pick. The digits
    // are a hash of the whole name and the slot, so every save to one name uses the same few
    // temporary names. Saves in one folder take turns under its lock, so slot 0 is free whenever a
    // save starts, unless a killed save left it: the next save then finds it by name instead of
    // reading the folder, whose size would make every save slow. Where the lock cannot be held
    // (a folder that cannot be opened, a file system without locks) two saves may run at once, and
    // the second takes the next free slot.
    constexpr std::string_view temporaryMark = ".talvika-save.";
    // 255 bytes less the dot in front, the mark and the 16 digits.
    constexpr std::size_t longestRepeatedName = 255 - 1 - temporaryMark.size() - 16;

    // FNV-1a, which is enough to tell names apart; the names are not secret.
    std::uint64_t nameHash(std::string_view name, int slot)
    {
        std::uint64_t hash = 0xcbf29ce484222325;
        auto mix = [&](unsigned char byte) {
            hash ^= byte;
            hash *= 0x100000001b3;
        };
        for (const char c : name)
            mix(static_cast<unsigned char>(c));
        mix(static_cast<unsigned char>(slot));
        return hash;
    }

    // ".NAME.talvika-save." and number's 16 hex digits.
    std::string temporaryNameWith(const std::string& name, std::uint64_t number)
    {
        std::size_t repeated = std::min(name.size(), longestRepeatedName);
        // A cut name ends on a whole UTF-8 character, so that a listing shows it whole.
        while (repeated < name.size() && repeated > 0
            && (static_cast<unsigned char>(name[repeated]) & 0xC0) == 0x80)
            --repeated;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
        std::string temporary;
        temporary.reserve(1 + repeated + temporaryMark.size() + 16);
        temporary += '.';
        temporary.append(name, 0, repeated);
        temporary += temporaryMark;
        temporary += digits;
        return temporary;
    }

}

std::string temporaryNameOf(const std::string& name, int slot)
{
    return temporaryNameWith(name, nameHash(name, slot));
}

std::string unpredictableNameOf(const std::string& name)
{
    std::random_device random;
    return temporaryNameWith(name, std::uint64_t(random()) << 32 | random());
}

// A save killed between naming its temporary file and giving it the real name leaves the
// temporary behind. Every save holds a lock on its temporary file until it ends, and the
// system drops the locks of a process that dies, so a regular file under a temporary name of
// ours that can be locked belongs to no running save. Only such a file is removed. One gap
// remains where saves cannot take turns: a temporary made by name is locked just after it is
// created, and a second save in that moment takes it for abandoned. The first save then fails
// with the cause; no text is lost.
void removeAbandonedTemporaries(int folder, const std::string& name)
{
    for (int slot = 0; slot < temporarySlots; ++slot) {
        const std::string temporary = temporaryNameOf(name, slot);
        const FileDescriptor fd(disk().openAt(
            folder, temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        struct stat opened { };
        if (!fd.isOpen() || disk().statAt(fd.get(), "", &opened, AT_EMPTY_PATH) != 0
            || !S_ISREG(opened.st_mode) || disk().flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named { };
        if (disk().statAt(folder, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(named, opened))
            disk().unlinkAt(folder, temporary.c_str(), 0);
    }
}

}
