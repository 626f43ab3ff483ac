#pragma once
// The names a program makes inside a folder it works in (its list, its markers, the folders
// of its records and outputs) are its own: one that someone replaced by a symbolic link is
// never followed, so that nothing is read from or written to where the link points. The
// folder itself may well be reached through links; only the name given last is checked.
// A link met this way is noted once per run and path, whichever thread meets it.
#include <sys/types.h>

#include <functional>
#include <string>

namespace platform {

// Opens the regular file name inside the folder open as nFolder (AT_FDCWD: the current
// one) with nFlags (O_CREAT makes it with mode), never through a link at its name (ELOOP)
// nor waiting on a pipe there; -1 with errno (EISDIR for a folder, EINVAL for anything else
// but a file). The descriptor is non-blocking.
int OpenFileNoFollow(int nFolder, const std::string& name, int nFlags, mode_t mode = 0);
// Reads the whole regular file at path unless its name is a link: FALSE with errno (ELOOP
// for a link, EISDIR for a folder, EINVAL for anything else but a file, ENOENT).
bool ReadFileNoFollow(const std::string& path, std::string& data);
// The same for a name inside the folder open as nFolder.
bool ReadFileNoFollow(int nFolder, const std::string& name, std::string& data);
// Opens the folder at path for reading unless its name is a link: a descriptor, else -1
// with errno (ELOOP, ENOTDIR, ENOENT).
int OpenFolderNoFollow(const std::string& path);
// Makes the folder at path when it is missing (its parents as MakeDirs does; a new one is
// synced into its parent) and checks that a real folder stands there: 0, else ELOOP for a
// link, ENOTDIR for anything else, or the error that stopped the making.
int MakeFolderNoFollow(const std::string& path);
// Whether the name at path is a symbolic link.
bool IsLink(const std::string& path);

// "a link, not followed" for ELOOP, else the system's text of the error.
std::string NoFollowErrorText(int nError);

// Where a link at one of the program's own names is told ("Not followed, a link: <path>"):
// once per path and run. Unset: nowhere. The functions above tell each link they refuse.
void SetLinkLog(std::function<void(const std::string&)> log);
void NoteLink(const std::string& path);

}  // namespace platform
