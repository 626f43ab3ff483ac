// A file system without locks, for the lock files the variable NOLOCKS_NAME names (a name's
// end): loaded into a program before its libraries (LD_PRELOAD), flock on such a file fails
// with ENOLCK as it does there; every other file is locked by the system.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Named(int fd) {
    const char* pszName = std::getenv("NOLOCKS_NAME");
    if (!pszName || !*pszName)
        return false;
    char path[4096];
    const std::string strLink = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(strLink.c_str(), path, sizeof path - 1);
    const std::size_t nName = std::strlen(pszName);
    return n > 0 && static_cast<std::size_t>(n) >= nName &&
           std::memcmp(path + n - nName, pszName, nName) == 0;
}

}  // namespace

extern "C" int flock(int fd, int nOperation) {
    using FlockFn = int (*)(int, int);
    static const FlockFn real = reinterpret_cast<FlockFn>(::dlsym(RTLD_NEXT, "flock"));
    if (Named(fd)) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, nOperation);
}
