#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <functional>
#include <string>

namespace files {

/// An advisory lock on a folder, held for the life of the object, so that commands on the carrier
/// files in one folder take turns: two programs, a program beside the window, or two windows.
/// The lock is an flock on the folder itself, which works where the folder may not be written.
/// A folder that may be written and searched but not read (0333) cannot be opened to be locked;
/// there the lock is an flock on a lock file of ours in it, ".talvika-lock", which stays.
class FolderLock {
public:
    /// Long enough for another command to save the largest carrier, about 800 MB.
    static constexpr std::chrono::seconds patience { 60 };
    /// How long a wait goes on before the user is told of it.
    static constexpr std::chrono::seconds noticeAfter { 1 };
    /// Hands a notice to the caller, which tells the user where someone may be watching.
    using Notice = std::function<void(const std::string& notice)>;

    /// Waits for the lock at most `wait`, then fails with a message that names the folder. A wait
    /// longer than noticeAfter is handed once to `tellWaiting`, with a notice that names the
    /// folder. While it waits it calls `betweenWaits` every few milliseconds, so that a program
    /// that waits on its only thread can still show that it is busy. A folder that is missing, or
    /// that this process may not search or write, is no place to take turns in, and the command
    /// goes on without the lock, as on a file system without locks (ENOLCK); its own steps then
    /// fail where they need the folder. A folder that cannot be opened or locked for another
    /// reason fails with the cause.
    explicit FolderLock(const std::string& folder, std::chrono::milliseconds wait = patience,
        const std::function<void()>& betweenWaits = {}, const Notice& tellWaiting = {});

    /// The name of the lock file in a folder that cannot be read, in slot 0 to 3: a slot whose
    /// name holds something this process cannot open as a regular file is passed over.
    static std::string lockFileName(int slot);

private:
    FileDescriptor m_folder;
    FileDescriptor m_lockFile;
};

}
