#pragma once
// An exclusive lock on one file (a flock), held from Take to Release or to the holder's end:
// the kernel drops it when the process dies, so a crash never leaves a stale lock behind.
// Two holders never share it, not even two objects of one process.
#include <string>
#include <sys/types.h>

namespace platform {

class CLockFile {
public:
    enum ETake { kTaken, kHeld, kFailed };

    CLockFile() = default;
    ~CLockFile();
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    // Makes the file (with mode, less the umask) when missing and locks it: kTaken (also when
    // this object holds that file already; another one it held is released once this one is
    // taken), kHeld while another holder lives, kFailed when the file cannot be had or locked
    // (Error() says why). A link in its place is never followed.
    ETake Take(const std::string& path, mode_t mode = 0666);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // Whether path names the very file held, however it is spelled.
    bool Holds(const std::string& path) const;
    int Error() const { return m_nError; }

private:
    int m_fd = -1;
    int m_nError = 0;
};

}  // namespace platform
