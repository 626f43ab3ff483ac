#include "platform/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

CLockFile::~CLockFile() {
    Release();
}

CLockFile::ETake CLockFile::Take(const std::string& path, mode_t mode) {
    if (Holds(path))
        return kTaken;
    // Read-only is enough for a flock: a file another user made stays lockable. Over NFS a
    // flock becomes a byte-range lock, which wants the file open for writing where it can be.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
        return m_nError == EWOULDBLOCK ? kHeld : kFailed;
    }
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
