/*
 * Mounts made in the calling thread's private mount namespace, which OwnMountNamespace sets up
 * once per thread; each constructor calls it first and stops with its text as its error.
 * CReadOnlyView bind-mounts a folder at a place and then remounts that view read-only.
 * CSmallFolder mounts a size-limited tmpfs on its own temporary folder, can show it at one more
 * folder, and Fill writes into it until no room is left. Destructors detach lazily (MNT_DETACH),
 * the extra view before the tmpfs.
 */
#include "testsupport/smallfolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testsupport {

// The calling thread's own mount namespace, where nothing propagates to the machine's.
std::string OwnMountNamespace() {
    // thread_local: each thread tries once; later calls from that thread return the same text,
    // empty on success, without trying again.
    thread_local bool s_bMade = false;
    thread_local std::string s_strError;
    if (s_bMade)
        return s_strError;
    s_bMade = true;
    // unshare gives the thread a copy of the mounts; making / recursively private then stops
    // mounts made in the copy from reaching the machine's namespace.
    if (::unshare(CLONE_NEWNS) != 0)
        s_strError = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        s_strError = std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return s_strError;
}

CReadOnlyView::CReadOnlyView(const std::string& strFolder, const std::string& strAt)
    : m_strAt(strAt) {
    m_strError = OwnMountNamespace();
    if (!m_strError.empty())
        return;
    // The plain bind first: the read-only flag does not take effect on the bind call itself, so a
    // remount follows.
    if (::mount(strFolder.c_str(), strAt.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_strError = "mount --bind " + strFolder + " " + strAt + ": " + std::strerror(errno);
        return;
    }
    // Set after the bind even when the remount below fails, so the destructor still removes the
    // view; Error is then not empty although a writable view stays mounted.
    m_bMounted = true;
    if (::mount(nullptr, strAt.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        m_strError = "mount -o remount,bind,ro " + strAt + ": " + std::strerror(errno);
}

CReadOnlyView::~CReadOnlyView() {
    if (m_bMounted)
        ::umount2(m_strAt.c_str(), MNT_DETACH);
}

CSmallFolder::CSmallFolder(std::size_t nBytes) {
    m_strError = OwnMountNamespace();
    if (!m_strError.empty())
        return;
    // size is in bytes, so CSmallFolder(1 << 20) gives 1 MiB. mode=0755 sets the tmpfs root's
    // permissions.
    const std::string strOptions = "size=" + std::to_string(nBytes) + ",mode=0755";
    // The mount hides the temporary folder's own content; CTempDir still removes the folder once
    // the tmpfs is detached.
    if (::mount("tmpfs", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, strOptions.c_str()) != 0)
        m_strError = "mount -t tmpfs -o " + strOptions + " " + Path() + ": " + std::strerror(errno);
    m_bMounted = m_strError.empty();
}

CSmallFolder::~CSmallFolder() {
    // The extra view goes first; both are detached lazily, so a file still open in either does not
    // stop the unmount.
    if (!m_strBound.empty())
        ::umount2(m_strBound.c_str(), MNT_DETACH);
    if (m_bMounted)
        ::umount2(Path().c_str(), MNT_DETACH);
}

bool CSmallFolder::BindAt(const std::string& folder) {
    // Only one extra view, and only on a mounted tmpfs; a second BindAt returns false.
    if (!m_bMounted || !m_strBound.empty() ||
        ::mount(Path().c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_strBound = folder;
    return true;
}

bool CSmallFolder::Fill(const std::string& name) const {
    // true means the file was opened, whatever the writes below then managed to store.
    const int fd = ::open((Path() + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'F');
    // Writes whole blocks until write stops writing (ENOSPC or any other error).
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // What is left is less than a block: fill it byte by byte.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return true;
}

}  // namespace testsupport
