/*
 * Keeps one small file per owed step of a record, under a name derived from the record's path and
 * the step. Keep creates the marker folder without following a link and switches to the beside
 * folder when a link or non-folder holds the main name, then writes the KEY=value text through an
 * atomic file. Has and Remove look for that derived name in both folders. Scan reads every regular
 * file with the step's suffix from both folders, removes hour-old temporaries, decodes the rest
 * and returns them oldest first.
 */
#include "acq_server/list/owedrecords.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/atomicfile.h"
#include "platform/nofollow.h"

namespace {

// Indexed by EStep (kList 0, kConvert 1), so this order must match the enum's.
constexpr const char* kSuffix[] = {".list", ".convert"};
// A temporary marker this old is no write in progress any more.
constexpr std::time_t kStaleSeconds = 3600;
// Room for the hash, the step and a temporary name's additions within a name's limit.
constexpr std::size_t kMaxTitle = 180;

// A CR or LF left in a value would start a new line that Decode reads as another key.
std::string OneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// FNV-1a: a short name that tells two records of one file name in different folders apart.
std::string Hash(const std::string& s) {
    // The 64-bit FNV-1a offset basis and prime; 16 hex digits plus the NUL fill buf exactly.
    std::uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The size test comes first so compare never gets a start position past the string.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A marker folder open for the scope's life, never through a link at its name; fd -1 when
// it is missing or no real folder.
struct CMarkerFolder {
    int fd;
    explicit CMarkerFolder(const std::string& strPath)
        : fd(platform::OpenFolderNoFollow(strPath)) {}
    ~CMarkerFolder() {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    CMarkerFolder(const CMarkerFolder&) = delete;
    CMarkerFolder& operator=(const CMarkerFolder&) = delete;
};

// Splits on '\n' only and ignores unknown keys; a repeated key keeps its last value, and a
// non-numeric KIND reads as 0.
bool Decode(const std::string& strText, COwedRecord& owed) {
    bool bKind = false;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = strText.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        const std::size_t nEq = strLine.find('=');
        // Without '=' the whole line becomes the key and the value is empty.
        const std::string strKey = strLine.substr(0, nEq);
        const std::string strValue = nEq == std::string::npos ? "" : strLine.substr(nEq + 1);
        if (strKey == "KIND") {
            owed.nKind = std::atoi(strValue.c_str());
            bKind = true;
        } else if (strKey == "ID") {
            owed.strPatientID = strValue;
        } else if (strKey == "TIME") {
            owed.tArrival = static_cast<std::time_t>(std::atoll(strValue.c_str()));
        } else if (strKey == "PATH") {
            owed.strPath = strValue;
        }
    }
    // A marker without KIND or with an empty PATH is not returned, e.g. one holding other text.
    return bKind && !owed.strPath.empty();
}

}  // namespace

// An empty folder means "."; trailing slashes go but a lone "/" stays, so "/data//" gives
// "/data/.FQarServer.owed".
COwedRecords::COwedRecords(const std::string& strWorkingFolder)
    : m_strWorkingFolder(strWorkingFolder.empty() ? std::string(".") : strWorkingFolder) {
    while (m_strWorkingFolder.size() > 1 && m_strWorkingFolder.back() == '/')
        m_strWorkingFolder.pop_back();
    m_strFolder = m_strWorkingFolder + "/" + kFolderName;
    m_strBeside = m_strWorkingFolder + "/" + kBesideName;
}

// "/w/EKG/A_1.EKG" for kConvert gives "A_1.EKG.<16 hex digits>.convert"; the base name is cut to
// kMaxTitle characters.
std::string COwedRecords::MarkerName(const std::string& strRecordPath,
                                     COwedRecord::EStep nStep) const {
    const std::size_t nSlash = strRecordPath.rfind('/');
    const std::string strName =
        nSlash == std::string::npos ? strRecordPath : strRecordPath.substr(nSlash + 1);
    return strName.substr(0, kMaxTitle) + "." + Hash(strRecordPath) + kSuffix[nStep];
}

std::string COwedRecords::Folder() const {
    struct stat st {};
    // A missing name or a real folder keeps the main folder; a link or a file there selects the
    // beside one.
    return ::lstat(m_strFolder.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ? m_strFolder
                                                                         : m_strBeside;
}

int COwedRecords::Keep(const COwedRecord& owed) const {
    std::string strFolder = m_strFolder;
    int nError = platform::MakeFolderNoFollow(strFolder);
    // Only a link or non-folder at the main name moves the marker; any other error is returned as
    // is.
    if (nError == ELOOP || nError == ENOTDIR) {
        strFolder = m_strBeside;
        nError = platform::MakeFolderNoFollow(strFolder);
    }
    if (nError != 0)
        return nError;
    const std::string strText =
        "KIND=" + std::to_string(owed.nKind) + "\nID=" + OneLine(owed.strPatientID) +
        "\nTIME=" + std::to_string(owed.tArrival) + "\nPATH=" + OneLine(owed.strPath) + "\n";
    platform::CAtomicFile file;
    if (file.Open(strFolder + "/" + MarkerName(owed.strPath, owed.nStep)) && file.Write(strText) &&
        file.Commit())
        return 0;
    // EIO stands in when the atomic file reports no error number of its own.
    return file.Error() ? file.Error() : EIO;
}

bool COwedRecords::Has(const std::string& strPath, COwedRecord::EStep nStep) const {
    const std::string strName = MarkerName(strPath, nStep);
    // The main name may have been a link when the marker was written, so it can sit in either
    // folder.
    for (const std::string& strFolder : {m_strFolder, m_strBeside}) {
        const CMarkerFolder folder(strFolder);
        struct stat st {};
        if (folder.fd >= 0 &&
            ::fstatat(folder.fd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

std::vector<COwedRecord> COwedRecords::Scan(COwedRecord::EStep nStep) const {
    struct CFound {
        struct timespec written;
        std::string strName;
        COwedRecord owed;
    };
    std::vector<CFound> found;
    const std::time_t tStale = std::time(nullptr) - kStaleSeconds;
    for (const std::string& strFolder : {m_strFolder, m_strBeside}) {
        const int fd = platform::OpenFolderNoFollow(strFolder);
        // On success fdopendir takes over fd and closedir closes it; on failure fd is closed here.
        DIR* pDir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!pDir) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        while (const dirent* pEntry = ::readdir(pDir)) {
            const std::string strName = pEntry->d_name;
            struct stat st {};
            if (strName == "." || strName == ".." ||
                ::fstatat(fd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
            // Finished markers come from MarkerName and do not start with '.', so such names are
            // read as temporaries.
            if (strName[0] == '.') {
                // A temporary marker: written now on another thread, or left by a kill.
                if (st.st_mtime < tStale)
                    ::unlinkat(fd, strName.c_str(), 0);
                continue;
            }
            std::string strText;
            CFound f{st.st_mtim, strName, {}};
            f.owed.nStep = nStep;
            f.owed.strFile = strName;
            // Markers of the other step and ones that fail to read or decode are skipped, not
            // removed.
            if (EndsWith(strName, kSuffix[nStep]) &&
                platform::ReadFileNoFollow(fd, strName, strText) && Decode(strText, f.owed))
                found.push_back(std::move(f));
        }
        ::closedir(pDir);
    }
    // Seconds, then nanoseconds of the modification time, with the name breaking ties, so repeated
    // scans agree.
    std::sort(found.begin(), found.end(), [](const CFound& a, const CFound& b) {
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec < b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec)
            return a.written.tv_nsec < b.written.tv_nsec;
        return a.strName < b.strName;
    });
    std::vector<COwedRecord> out;
    for (CFound& f : found)
        out.push_back(std::move(f.owed));
    return out;
}

void COwedRecords::Remove(const COwedRecord& owed) const {
    // strFile from Scan also finds a marker whose name differs from the derived one.
    const std::string strName =
        owed.strFile.empty() ? MarkerName(owed.strPath, owed.nStep) : owed.strFile;
    for (const std::string& strFolder : {m_strFolder, m_strBeside}) {
        const CMarkerFolder folder(strFolder);
        // Errors are ignored: a folder with no such marker is the usual case.
        if (folder.fd >= 0)
            ::unlinkat(folder.fd, strName.c_str(), 0);
    }
}
