#include "platform/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/nofollow.h"

namespace platform {

namespace {

// Opens the lock file without following a link or waiting on a pipe in its place; -1 with
// errno when it cannot be had.
int OpenLockFile(const std::string& path, mode_t mode) {
    int fd = OpenFileNoFollow(AT_FDCWD, path, O_RDWR | O_CREAT, mode);
    // Read-only is enough for a flock: a file another user made, or one on a read-only
    // mount, stays lockable. Over NFS a flock becomes a byte-range lock, which wants the
    // file open for writing where it can be.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int nError = errno;
        fd = OpenFileNoFollow(AT_FDCWD, path, O_RDONLY);
        if (fd < 0 && errno == ENOENT)
            errno = nError;  // it could not be made: that is the reason
    }
    return fd;
}

}  // namespace

CLockFile::~CLockFile() {
    Release();
}

CLockFile::ETake CLockFile::Take(const std::string& path, mode_t mode) {
    if (Holds(path))
        return kTaken;
    const int fd = OpenLockFile(path, mode);
    if (fd < 0) {
        m_nError = errno;
        return kFailed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_nError = errno;
        ::close(fd);
        if (m_nError == EWOULDBLOCK)
            return kHeld;
        if (m_nError == ENOLCK || m_nError == EOPNOTSUPP || m_nError == ENOSYS)
            return kNoLocks;
        return kFailed;
    }
    // The umask of whoever made it does not decide who else may lock it. Set once it is
    // held, so a taker that is refused changes nothing; a read-only mount keeps its mode.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    Release();
    m_fd = fd;
    m_nError = 0;
    return kTaken;
}

void CLockFile::Release() {
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a third taker lock a new file while a second one
    // still waits on the old.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool CLockFile::Holds(const std::string& path) const {
    struct stat held {
    }, named{};
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace platform
