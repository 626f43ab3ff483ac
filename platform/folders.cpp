/*
 * Finds the folders a program reads and writes. Its own file and folder come from /proc/self/exe,
 * and a loaded library's folder comes from dladdr. Config and data folders come from XDG variables
 * or the home folder, and a per-user scratch folder is checked through an open descriptor.
 * ConfigDir and HomeDir create their folder with MakeDirs before returning it, MakeTempFile builds
 * on PrivateTempDir, and IsInFolder compares resolved path components.
 */
#include "platform/folders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

std::string WithSlash(std::string s) {
    // An empty value becomes "/", the root.
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

std::string DirOf(const std::string& file) {
    size_t slash = file.rfind('/');
    // Keeps the trailing slash, so "/usr/bin/prog" gives "/usr/bin/"; a name without any slash
    // gives an empty string.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string UserHome() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // An unset or empty HOME falls back to the passwd entry of the real user, and then to "/".
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
    return "/";
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// A program name is one folder level: no separators, no "." or "..".
std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) out.push_back(c == '/' || c == '\\' ? '_' : c);
    // Both separator kinds become "_", so "a/b" gives "a_b", and "", "." or ".." become "_": the
    // result never climbs out of or stays in the parent folder.
    if (out.empty() || out == "." || out == "..") out = "_";
    return out;
}

}  // namespace

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating null, so the count n bounds the string.
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDir() { return DirOf(ProgramPath()); }

std::string ModuleDir(const void* addressInModule) {
    Dl_info info{};
    if (!addressInModule || !dladdr(addressInModule, &info) || !info.dli_fname) return ProgramDir();
    std::string file = info.dli_fname;
    // A name with no slash cannot yield a folder, so the program's folder is used instead.
    if (file.empty() || file.find('/') == std::string::npos) return ProgramDir();
    char real[PATH_MAX];
    if (realpath(file.c_str(), real)) file = real;
    return DirOf(file);
}

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        cur = path.substr(0, slash == std::string::npos ? path.size() : slash);
        // Each prefix up to a slash is made in turn, so "/a/b" tries "/a" then "/a/b"; the empty
        // prefix before a leading slash is skipped, and EEXIST at any level is accepted.
        if (!cur.empty() && mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    // A file in the way: its mkdir said EEXIST, which would tell nothing.
    if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
}

std::string ConfigDir() {
    std::string dir = WithSlash(EnvOr("XDG_CONFIG_HOME", UserHome() + "/.config")) + "Corvane/";
    // The result of MakeDirs is not checked: the path is returned even when it could not be made.
    MakeDirs(dir);
    return dir;
}

std::string HomeDir(const std::string& program) {
    const char* home = std::getenv("CORVANE_HOME");
    // CORVANE_HOME is used as the base as it stands, without "Corvane/" appended.
    std::string base = home && *home
                           ? WithSlash(home)
                           : WithSlash(EnvOr("XDG_DATA_HOME", UserHome() + "/.local/share")) + "Corvane/";
    std::string dir = base + SafeName(program) + "/";
    MakeDirs(dir);
    return dir;
}

std::string PrivateTempDir() {
    std::string dir = WithSlash(EnvOr("TMPDIR", "/tmp")) + "corvane-" + std::to_string(getuid());
    // The name has no trailing slash here; an existing folder is accepted and checked below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else's folder, or a link planted in a shared /tmp, is never used. The checks
    // and the mode change are made on the folder opened without following links, so the
    // name cannot be switched between them.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
              ((st.st_mode & 0077) == 0 || fchmod(fd, 0700) == 0);
    close(fd);
    return ok ? dir + "/" : std::string();
}

std::string MakeTempFile(const std::string& prefix, const std::string& suffix) {
    std::string dir = PrivateTempDir();
    if (dir.empty()) return {};
    std::string ext = suffix.empty() ? suffix : SafeName(suffix);
    std::string tmpl = dir + SafeName(prefix.empty() ? std::string("tmp") : prefix) + "XXXXXX" + ext;
    // mkstemps replaces the six X's that stand before a suffix of ext.size() characters, so "log"
    // and ".txt" give "<dir>logXXXXXX.txt" with the X's filled in.
    int fd = mkstemps(tmpl.data(), static_cast<int>(ext.size()));
    if (fd < 0) return {};
    close(fd);
    return tmpl;
}

bool IsInFolder(const std::string& folder, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto resolved = [&ec](const std::string& p) {
        fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
        // "/a/b/" ends in an empty name: the folder is "/a/b".
        return r.has_filename() || !r.has_parent_path() ? r : r.parent_path();
    };
    if (folder.empty() || path.empty()) return false;
    const fs::path f = resolved(folder);
    if (ec) return false;
    const fs::path p = resolved(path);
    if (ec) return false;
    const auto [itF, itP] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // Every folder component must match and the path must have more, so "/a/b/c" is in "/a/b" but
    // "/a/b" and "/a/bc" are not.
    return itF == f.end() && itP != p.end();
}

}  // namespace platform
