#pragma once
// Folders on mounts of their own: one on a file system of a given size (a tmpfs), so that
// writes past that size fail with "No space left on device" as on a full disk, and a
// read-only view of a folder, where writes fail with "Read-only file system" even for root,
// whom file modes do not stop. They are mounted in a mount namespace of the calling thread's
// own, made at its first use there with private propagation (as `unshare -m` does): nothing
// mounted reaches the machine, and the mount goes with the test program whatever becomes of
// the test. Programs started from that thread once the namespace is made, and the threads
// it starts, see the folders, also those mounted after they started. Needs root.
#include <cstddef>
#include <string>

#include "testsupport/testsupport.h"

namespace testsupport {

// Makes the calling thread's own mount namespace (once): empty when it stands, else why not.
std::string OwnMountNamespace();

// strFolder seen read-only at strAt (itself, or another folder) until the object goes.
class CReadOnlyView {
public:
    CReadOnlyView(const std::string& strFolder, const std::string& strAt);
    ~CReadOnlyView();
    CReadOnlyView(const CReadOnlyView&) = delete;
    CReadOnlyView& operator=(const CReadOnlyView&) = delete;
    // Empty when the view is mounted; else why not.
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strAt;
    std::string m_strError;
    bool m_bMounted = false;
};

class CSmallFolder {
public:
    explicit CSmallFolder(std::size_t nBytes);
    ~CSmallFolder();  // unmounted, then removed
    CSmallFolder(const CSmallFolder&) = delete;
    CSmallFolder& operator=(const CSmallFolder&) = delete;

    // Empty when the folder is mounted; else why not.
    const std::string& Error() const { return m_strError; }
    // The folder with a trailing "/".
    const std::string& Path() const { return m_dir.Path(); }
    // Fills what room is left with one file of that name (a write until the disk is full);
    // FALSE when the file could not be made.
    bool Fill(const std::string& name) const;
    // Shows the same file system at an existing folder too (a bind mount, as a disk mounted
    // there), until the end; FALSE when it could not be.
    bool BindAt(const std::string& folder);

private:
    CTempDir m_dir;
    std::string m_strError;
    bool m_bMounted = false;
    std::string m_strBound;
};

}  // namespace testsupport
