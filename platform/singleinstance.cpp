/*
 * Names a per-user lock file for one instance name and takes it through CLockFile. The constructor
 * picks the folder once: a corvane folder under XDG_RUNTIME_DIR, made and set to 0700, or else the
 * private temp folder. When neither is available, the path stays empty and Acquire always fails.
 */
#include "platform/singleinstance.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/folders.h"

namespace platform {

namespace {

// A name may hold blanks ("Pelvorn Corvane") but never a separator that leaves the folder.
std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    // A prefix keeps the name apart from the folder: "." becomes "_.", ".." becomes "_.." and ""
    // becomes "_".
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

std::string LockFolder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run) {
        std::string dir = run;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        dir += "/corvane/";
        if (MakeDirs(dir)) {
            chmod(dir.c_str(), 0700);
            return dir;
        }
    }
    return PrivateTempDir();
}

}  // namespace

CSingleInstance::CSingleInstance(std::string name) {
    std::string dir = LockFolder();
    if (!dir.empty()) m_path = dir + SafeName(name) + ".lock";
}

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::Acquire() {
    return !m_path.empty() && m_lock.Take(m_path, 0600) == CLockFile::kTaken;
}

void CSingleInstance::Release() { m_lock.Release(); }

}  // namespace platform
