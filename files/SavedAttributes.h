#pragma once

#include <string>
#include <sys/stat.h>

namespace files {

/// The permission bits, owner, group and access control list that a save's new file takes from
/// the file that held the text.
struct SavedAttributes {
    /// Whether there was such a file; a new file without one is created with 0666 less the umask.
    bool known = false;
    struct stat status { };
    bool hasAccessList = false;
    std::string accessList; // the system.posix_acl_access attribute, as the system stores it

    /// The attributes of the open file fd, whose status is status. Errors as attributesOfName's.
    static SavedAttributes ofOpenFile(int fd, const struct stat& status, const std::string& path);
    /// The attributes of the regular file at `of`, not following a link; none where nothing, or
    /// something else than a regular file, stands there. A status or an access list that cannot be
    /// read stops the save to path with "Cannot create file …", rather than give the new file to
    /// more users than the old one; no list, and a file system without lists, are no failure.
    static SavedAttributes ofName(const std::string& of, const std::string& path);

    /// Gives the new file fd these attributes, as far as this process may set them. Fails with
    /// "Cannot create file …" for path where the permission bits cannot be set.
    void giveTo(int fd, const std::string& path) const;
};

}
