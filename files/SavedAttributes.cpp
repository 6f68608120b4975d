#include "SavedAttributes.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <cerrno>
#include <fcntl.h>

namespace files {

namespace {

    constexpr const char* accessListAttribute = "system.posix_acl_access";

    // Reads the access list with read, which is fgetxattr or lgetxattr. No list, or a file system
    // without lists, leaves the mode bits alone to tell the permissions. Any other failure stops
    // the save, which would otherwise open the new file to more users than the old one: the
    // error names the save's file at path and the file whose list it is.
    template<typename Read>
    void readAccessList(
        SavedAttributes& attributes, Read read, const std::string& path, const std::string& of)
    {
        for (int attempt = 0;; ++attempt) {
            const ssize_t size = read(nullptr, 0);
            if (size >= 0) {
                attributes.accessList.resize(std::size_t(size));
                const ssize_t got = read(attributes.accessList.data(), attributes.accessList.size());
                if (got >= 0) {
                    attributes.accessList.resize(std::size_t(got));
                    attributes.hasAccessList = true;
                    return;
                }
            }
            if (errno == ENODATA || errno == EOPNOTSUPP)
                return;
            // A list that grew between the two reads is read again, a few times.
            if (!(size >= 0 && errno == ERANGE && attempt < 3) && errno != EINTR)
                throw base::Error(messages::attributesNotRead(path, of, errno));
        }
    }

    [[noreturn]] void cannotCreate(const std::string& path, int errorNumber)
    {
        throw base::Error(base::messages::cannotCreateFile(path, errorNumber));
    }

}

SavedAttributes SavedAttributes::ofOpenFile(int fd, const struct stat& status, const std::string& path)
{
    SavedAttributes attributes { true, status, false, {} };
    readAccessList(
        attributes,
        [&](void* value, std::size_t size) {
            return disk().getAttribute(fd, accessListAttribute, value, size);
        },
        path, path);
    return attributes;
}

SavedAttributes SavedAttributes::ofName(const std::string& of, const std::string& path)
{
    SavedAttributes attributes;
    if (of.empty())
        return attributes;
    if (disk().statAt(AT_FDCWD, of.c_str(), &attributes.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return attributes;
        throw base::Error(messages::attributesNotRead(path, of, errno));
    }
    if (!S_ISREG(attributes.status.st_mode))
        return attributes;
    attributes.known = true;
    readAccessList(
        attributes,
        [&](void* value, std::size_t size) {
            return disk().getAttributeOfName(of.c_str(), accessListAttribute, value, size);
        },
        path, of);
    return attributes;
}

// Only root may give a file away, and others may give it only one of their own groups. The owner
// is set first, because a change of owner clears set-ID bits. With an access list the group bits
// are its mask, not the group's permissions, so the bits alone would open the file to the group;
// the list is set after them and puts them right.
void SavedAttributes::giveTo(int fd, const std::string& path) const
{
    if (disk().fchown(fd, status.st_uid, status.st_gid) != 0)
        disk().fchown(fd, uid_t(-1), status.st_gid);
    if (disk().fchmod(fd, status.st_mode & 07777) != 0)
        cannotCreate(path, errno);
    if (hasAccessList) {
        if (disk().setAttribute(fd, accessListAttribute, accessList.data(), accessList.size()) == 0)
            return;
        // The list cannot be kept; then the file is closed to everyone else rather than opened.
        if (disk().fchmod(fd, status.st_mode & 07700) != 0)
            cannotCreate(path, errno);
        return;
    }
    // A list that the folder's default list gave the new file is not the old file's.
    disk().removeAttribute(fd, accessListAttribute);
}

}
