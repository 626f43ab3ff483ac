/*
 * Reads and writes the list file and the conversion mark beside it. CRecordListFile keeps an index
 * of the section's keys and record paths, tied to the file's device, inode, size and modification
 * time. It rebuilds that index only when these change or the cache is cleared. Enter refreshes the
 * index and picks a key not used yet. It appends one line when the file allows it; otherwise it
 * rewrites the whole file, which also prunes earlier days. The mark holds the key of the last
 * converted entry: PruneLines keeps every line after it, and Owed returns those lines.
 */
#include "acq_server/list/recordlistfile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/nofollow.h"
#include "platform/profile.h"

namespace {

const char* const kSection = CRecordList::kSection;

std::string KeyOf(const std::string& line) {
    const std::size_t n = line.find('=');
    return n == std::string::npos ? std::string() : line.substr(0, n);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// A line break inside a field would start another entry.
std::string OneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

}  // namespace

// A missing file counts as an empty document; any other read failure returns false without
// parsing.
bool LoadListFile(const std::string& strPath, platform::CProfileDocument& doc) {
    std::string strText;
    if (!platform::ReadFileNoFollow(strPath, strText) && errno != ENOENT)
        return false;
    return doc.Parse(strText);
}

CRecordListFile::CRecordListFile(std::string strWorkingFolder)
    : m_strWorkingFolder(std::move(strWorkingFolder)),
      m_strPath(CRecordList::ListFilePath(m_strWorkingFolder)) {}

// Cuts the lines before the first one whose key contains strToday (all of them when none does),
// but never past the line after the mark. For example, with today first at index 3 and the mark at
// index 1, the first 2 lines are erased. A mark that is not found keeps every line. Returns
// whether anything was erased.
bool CRecordListFile::PruneLines(std::vector<std::string>& lines, const std::string& strToday,
                                 const std::string* pMark) {
    std::size_t nFirst = 0;
    while (nFirst < lines.size()) {
        const std::string key = KeyOf(lines[nFirst]);
        if (!key.empty() && key.find(strToday) != std::string::npos)
            break;
        ++nFirst;
    }
    if (pMark) {
        const auto itMark = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return KeyOf(line) == *pMark;
        });
        const std::size_t nOwed =
            itMark == lines.end() ? 0 : static_cast<std::size_t>(itMark - lines.begin()) + 1;
        nFirst = std::min(nFirst, nOwed);
    }
    if (nFirst == 0)
        return false;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(nFirst));
    return true;
}

void CRecordListFile::Refresh() {
    struct stat st {};
    // A link is no list file: nothing is read through it, and writing fails (Enter).
    if (::lstat(m_strPath.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        if (S_ISLNK(st.st_mode))
            platform::NoteLink(m_strPath);
        m_bKnown = true;
        m_bExists = false;
        m_bAppendable = false;
        m_strFirstKey.clear();
        m_keys.clear();
        m_paths.clear();
        return;
    }
    // The same device, inode, size and modification time mean the index still matches the file, so
    // it is not read again.
    if (m_bKnown && m_bExists && st.st_dev == m_seen.dev && st.st_ino == m_seen.ino &&
        st.st_size == m_seen.size && st.st_mtim.tv_sec == m_seen.sec &&
        st.st_mtim.tv_nsec == m_seen.nsec)
        return;
    std::string text;
    // The read result is not checked: if the read fails, the text stays empty and the index comes
    // out empty.
    platform::ReadFileNoFollow(m_strPath, text);
    Index(text);
    m_bKnown = true;
    m_bExists = true;
    m_seen = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

void CRecordListFile::Index(const std::string& strText) {
    m_keys.clear();
    m_paths.clear();
    m_strFirstKey.clear();
    platform::CProfileDocument doc;
    doc.Parse(strText);
    for (const std::string& line : doc.SectionLines(kSection)) {
        const std::size_t nEq = line.find('=');
        const std::string key = line.substr(0, nEq);
        // The first non-empty key is kept; Enter uses it to tell whether entries of an earlier day
        // remain.
        if (m_strFirstKey.empty())
            m_strFirstKey = key;
        // Keys are compared lowercased and without trailing blanks or tabs, so Enter's duplicate
        // check ignores case.
        m_keys.insert(Lower(TrimRight(key)));
        CRecordRow row;
        if (nEq != std::string::npos && CRecordList::ParseEntry(key, line.substr(nEq + 1), row))
            m_paths.insert(row.m_strPath);
    }
    // An appended line lands in the list section only when that section is the last, the
    // only one of its name, and the file ends with a line break.
    const std::vector<std::string> names = doc.SectionNames();
    const auto nLists = std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return strcasecmp(n.c_str(), kSection) == 0;
    });
    // nLists == 1 is tested first, so names.back() is only reached when names is not empty.
    m_bAppendable = nLists == 1 && strcasecmp(names.back().c_str(), kSection) == 0 &&
                    !strText.empty() && strText.back() == '\n';
}

// Needs an up-to-date m_seen.size: on failure the file is cut back to that size. This also removes
// a full line whose sync failed.
bool CRecordListFile::Append(const std::string& strLine, bool bSync) {
    const int fd = ::open(m_strPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_nError = errno;
        return false;
    }
    // One write: a reader sees the line whole or not at all.
    const ssize_t nWritten = ::write(fd, strLine.data(), strLine.size());
    bool bOk = nWritten == static_cast<ssize_t>(strLine.size()) && (!bSync || ::fdatasync(fd) == 0);
    struct stat st {};
    if (!bOk) {
        // A short write found no room for the rest; else the write or the sync said why.
        const bool bShort = nWritten >= 0 && nWritten < static_cast<ssize_t>(strLine.size());
        m_nError = bShort ? ENOSPC : errno ? errno : EIO;
        // Never leave half a line behind.
        [[maybe_unused]] int n = ::ftruncate(fd, m_seen.size);
    } else if (::fstat(fd, &st) == 0) {
        // Recording the size and time after the write lets the next Refresh keep the index that
        // Enter has already updated.
        m_seen = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    } else {
        // The file's state is unknown, so the next Refresh reads it again.
        m_bKnown = false;
    }
    // A close failure is reported only when everything before it succeeded, so the first error
    // stays in m_nError.
    if (::close(fd) != 0 && bOk) {
        m_nError = errno;
        bOk = false;
    }
    return bOk;
}

// Loads, adds the entry, prunes with the mark and saves. If the load fails, nothing is written.
bool CRecordListFile::WriteWhole(const std::string& strKey, const std::string& strValue,
                                 const std::string& strToday) {
    platform::CProfileDocument doc;
    if (!LoadListFile(m_strPath, doc)) {
        m_nError = errno ? errno : EIO;
        return false;
    }
    doc.WriteString(kSection, strKey.c_str(), strValue.c_str());
    std::vector<std::string> lines = doc.SectionLines(kSection);
    std::string strMark;
    const bool bMarked = CConversionMark::Read(m_strWorkingFolder, strMark);
    if (PruneLines(lines, strToday, bMarked ? &strMark : nullptr))
        doc.WriteSection(kSection, lines);
    // Cleared so that a stale errno is not reported as the reason a save failed.
    errno = 0;
    const bool bOk = doc.Save(m_strPath);
    if (!bOk)
        m_nError = errno ? errno : EIO;
    // Always reindexes from disk, whether the save succeeded or failed.
    m_bKnown = false;
    Refresh();
    return bOk;
}

bool CRecordListFile::Add(const std::string& strID, const std::string& strKeyTime,
                          const std::string& strPath, std::string* pKey) {
    return Enter(strID, strKeyTime, strPath, pKey, true);
}

// True only when the file opens without a link, fdatasync succeeds and close succeeds.
bool CRecordListFile::Sync(const std::string& strPath) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bOk = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && bOk;
}

// bSync makes an appended line reach the disk before Enter returns.
bool CRecordListFile::Enter(const std::string& strID, const std::string& strKeyTime,
                            const std::string& strPath, std::string* pKey, bool bSync) {
    Refresh();
    // A "=" in the ID would end the key early and the entry would be read as another one.
    std::string strKeyID = strID;
    std::replace(strKeyID.begin(), strKeyID.end(), '=', '_');
    const std::string strBase = "PAT" + strKeyID + "_" + strKeyTime;
    std::string strKey = strBase;
    // Adds "_2", "_3" and so on until the key is unused. For example, if "PATAB_t" exists,
    // "PATAB_t_2" is used.
    for (int n = 2; m_keys.count(Lower(strKey)) != 0; ++n)
        strKey = strBase + "_" + std::to_string(n);
    const std::string strValue = strID + " " + strKeyTime + " " + strPath;
    // The first eight characters of the key time are its day part; a first key that lacks them
    // belongs to an earlier day.
    const std::string strToday = strKeyTime.substr(0, 8);
    // Entries of an earlier day go, once converted: the only case that writes the whole file.
    bool bPrune = !m_strFirstKey.empty() && m_strFirstKey.find(strToday) == std::string::npos;
    std::string strMark;
    // With a readable mark, the rewrite is done only when the mark's key is in the file, since
    // otherwise PruneLines would erase nothing. With no mark, bPrune stays set.
    if (bPrune && CConversionMark::Read(m_strWorkingFolder, strMark))
        bPrune = m_keys.count(Lower(strMark)) != 0;
    bool bOk = false;
    // The index is updated in memory only after a successful append; WriteWhole reindexes from
    // disk itself.
    if (m_bExists && m_bAppendable && !bPrune) {
        bOk = Append(OneLine(strKey + "=" + strValue) + "\r\n", bSync);
        if (bOk) {
            m_keys.insert(Lower(strKey));
            m_paths.insert(strPath);
            if (m_strFirstKey.empty())
                m_strFirstKey = strKey;
        }
    } else {
        bOk = WriteWhole(strKey, strValue, strToday);
    }
    if (bOk && pKey)
        *pKey = strKey;
    return bOk;
}

// The path must match a parsed entry's path exactly.
bool CRecordListFile::Lists(const std::string& strPath) {
    Refresh();
    return m_paths.count(strPath) != 0;
}

// Conversion mark

std::string CConversionMark::MarkPath(const std::string& strWorkingFolder) {
    const std::string strList = CRecordList::ListFilePath(strWorkingFolder);
    // The mark file sits in the list file's folder; ListFilePath always yields a '/', so rfind
    // finds one.
    return strList.substr(0, strList.rfind('/') + 1) + kFileName;
}

bool CConversionMark::Read(const std::string& strWorkingFolder, std::string& strKey) {
    if (!platform::ReadFileNoFollow(MarkPath(strWorkingFolder), strKey)) {
        // A link is a mark that names no entry, so that nothing owed is passed over; anything
        // else that cannot be read is no mark.
        strKey.clear();
        return errno == ELOOP;
    }
    // Only the first line is kept, without its line break.
    strKey = strKey.substr(0, strKey.find_first_of("\r\n"));
    return true;
}

bool CConversionMark::Mark(const std::string& strWorkingFolder, const std::string& strKey) {
    return platform::WriteFileAtomically(MarkPath(strWorkingFolder), strKey + "\n");
}

// Returns the parsed entries after the mark's line. Lines that cannot be parsed are left out.
std::vector<COwedEntry> CConversionMark::Owed(const std::string& strWorkingFolder) {
    platform::CProfileDocument doc;
    LoadListFile(CRecordList::ListFilePath(strWorkingFolder), doc);
    const std::vector<std::string> lines = doc.SectionLines(kSection);
    std::string strMark;
    // With no mark, the latest key is marked, so entries already listed are treated as converted
    // and nothing is returned.
    if (!Read(strWorkingFolder, strMark)) {
        platform::MakeDirs(strWorkingFolder);
        Mark(strWorkingFolder, lines.empty() ? std::string() : KeyOf(lines.back()));
        return {};
    }
    std::size_t nFirst = 0;
    // Searches from the end, so the last line with the mark's key counts. An empty mark, or one
    // that is not found, makes every entry owed.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (!strMark.empty() && KeyOf(lines[i]) == strMark) {
            nFirst = i + 1;
            break;
        }
    }
    std::vector<COwedEntry> owed;
    for (std::size_t i = nFirst; i < lines.size(); ++i) {
        const std::size_t nEq = lines[i].find('=');
        COwedEntry entry;
        entry.strKey = lines[i].substr(0, nEq);
        if (nEq != std::string::npos &&
            CRecordList::ParseEntry(entry.strKey, lines[i].substr(nEq + 1), entry.row))
            owed.push_back(std::move(entry));
    }
    return owed;
}
