#pragma once
// An exclusive lock on one file (a flock), held from Take to Release or to the holder's end:
// the kernel drops it when the process dies, so a crash never leaves a stale lock behind.
// Two holders never share it, not even two objects of one process.
#include <string>
#include <sys/types.h>

namespace platform {

class CLockFile {
public:
    enum ETake {
        kTaken,
        kHeld,     // another holder lives
        kFailed,   // the file cannot be had or locked: Error() says why
        kNoLocks,  // its file system has no locks at all (ENOLCK, EOPNOTSUPP, ENOSYS)
    };

    CLockFile() = default;
    ~CLockFile();
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    // Makes the file when missing and locks it: kTaken (also when this object holds that
    // file already; another one it held is released once this one is taken). The file gets
    // mode whatever the umask (one of another owner keeps its own); one that cannot be opened
    // for writing is locked read-only. Only a regular file is taken: a link in its place is
    // never followed (ELOOP), a folder there fails (EISDIR).
    ETake Take(const std::string& path, mode_t mode = 0666);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // Whether path names the very file held, however it is spelled: FALSE once that file was
    // removed or another took its name.
    bool Holds(const std::string& path) const;
    int Error() const { return m_nError; }

private:
    int m_fd = -1;
    int m_nError = 0;
};

}  // namespace platform
