#include "platform/nofollow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/atomicfile.h"
#include "platform/folders.h"

namespace platform {

namespace {

// "a/b/" names a/b, but a trailing separator would make the system follow a link at b.
std::string LastNameBare(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An open without following fails on a link with ELOOP, or with ENOTDIR where a folder was
// asked for; either is told as a link only when the name is one (a loop further up the path
// is another matter), and then as ELOOP.
int Refused(const std::string& path, int nError) {
    if ((nError != ELOOP && nError != ENOTDIR) || !IsLink(path))
        return nError;
    NoteLink(path);
    return ELOOP;
}

struct CLinkNotes {
    std::mutex lock;
    std::function<void(const std::string&)> log;
    std::set<std::string> told;
};

CLinkNotes& Notes() {
    static CLinkNotes notes;
    return notes;
}

}  // namespace

int OpenFileNoFollow(int nFolder, const std::string& name, int nFlags, mode_t mode) {
    // Not blocking: a pipe planted under the name would hold the opener forever.
    const int fd =
        openat(nFolder, name.c_str(), nFlags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int nError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = nError;
        return -1;
    }
    return fd;
}

bool ReadFileNoFollow(int nFolder, const std::string& name, std::string& data) {
    const int fd = OpenFileNoFollow(nFolder, name, O_RDONLY);
    return fd >= 0 && ReadToEnd(fd, data);
}

bool ReadFileNoFollow(const std::string& path, std::string& data) {
    const std::string bare = LastNameBare(path);
    if (ReadFileNoFollow(AT_FDCWD, bare, data))
        return true;
    errno = Refused(bare, errno);
    return false;
}

int OpenFolderNoFollow(const std::string& path) {
    const std::string bare = LastNameBare(path);
    const int fd = open(bare.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        errno = Refused(bare, errno);
    return fd;
}

int MakeFolderNoFollow(const std::string& path) {
    const std::string bare = LastNameBare(path);
    const std::string parent = ParentOf(bare);
    if (!MakeDirs(parent))
        return errno ? errno : EIO;
    const bool bMade = mkdir(bare.c_str(), 0777) == 0;
    if (!bMade && errno != EEXIST)
        return errno;
    const int fd = OpenFolderNoFollow(bare);
    if (fd < 0)
        return errno;
    close(fd);
    if (bMade) {
        // A new folder's entry is durable only once its parent is synced.
        const int nParent = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (nParent >= 0) {
            fsync(nParent);
            close(nParent);
        }
    }
    return 0;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(LastNameBare(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string NoFollowErrorText(int nError) {
    return nError == ELOOP ? "a link, not followed" : std::strerror(nError ? nError : EIO);
}

void SetLinkLog(std::function<void(const std::string&)> log) {
    CLinkNotes& notes = Notes();
    std::lock_guard<std::mutex> hold(notes.lock);
    notes.log = std::move(log);
}

void NoteLink(const std::string& path) {
    CLinkNotes& notes = Notes();
    std::lock_guard<std::mutex> hold(notes.lock);
    if (notes.told.insert(path).second && notes.log)
        notes.log("Not followed, a link: " + path);
}

}  // namespace platform
