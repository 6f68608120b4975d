#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <functional>
#include <string>

namespace files {

/// An advisory lock on a folder, held for the life of the object, so that commands on the carrier
/// files in one folder take turns: two programs, a program beside the window, or two windows.
/// The lock is an flock on the folder itself, which works where the folder may not be written.
class FolderLock {
public:
    /// Long enough for another command to save the largest carrier, about 800 MB.
    static constexpr std::chrono::seconds patience { 60 };
    /// How long a wait goes on before a terminal is told of it.
    static constexpr std::chrono::seconds noticeAfter { 1 };

    /// Waits for the lock at most `wait`, then fails with a message that names the folder. A wait
    /// longer than noticeAfter is told once on standard error when that is a terminal. While it
    /// waits it calls `betweenWaits` every few milliseconds, so that a program that waits on its
    /// only thread can still show that it is busy.
    explicit FolderLock(const std::string& folder, std::chrono::milliseconds wait = patience,
        const std::function<void()>& betweenWaits = {});

private:
    FileDescriptor m_folder;
};

}
