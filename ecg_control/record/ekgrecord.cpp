/*
 * Holds the values of a record block in memory and copies them to and from that fixed-size block.
 * CEkgRecordInfo owns the block through Alloc, Lock and Unlock, and its Serialize picks the
 * direction. Encode zeroes the block, then writes the marker, the globals, the filter bytes, the
 * patient fields (through CEkgPatientInfo), the beat arrays and the statement texts; Decode reads
 * most parts back only when their tag bytes match. CEkgBeatArrays keeps short arrays whose element
 * 0 holds their length, and DecodeDeviceText turns prefixed byte pairs in statements into UTF-16
 * units before converting them. CMorphologyTable keeps per-lead 16-bit values after a two-byte
 * header.
 */
#include "ecg_control/ekgrecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"

using namespace ekgblock;

namespace {

// DecodeDeviceText collects at most this many code units; later units are dropped, but the scan
// still goes on to the end.
constexpr std::size_t kDeviceTextUnits = 199;
// The converted text is cut to this many bytes by platform::CutToRoom.
constexpr std::size_t kDeviceTextBytes = 500;

// Writes the low 16 bits big-endian. For example, 0x1234 gives 0x12, 0x34, and a short -2 gives
// 0xFF, 0xFE.
void PutWord(BYTE* p, int nValue) {
    p[0] = static_cast<BYTE>((nValue >> 8) & 0xFF);
    p[1] = static_cast<BYTE>(nValue & 0xFF);
}

// Reads an unsigned value from 0 to 65535; callers cast it to short to get negatives back, so
// 0xFF, 0xFE gives 65534, which becomes -2.
int GetWord(const BYTE* p) {
    return (p[0] << 8) | p[1];
}

// Bytes up to the first zero byte, at most nLength of them.
CString TextAt(const BYTE* p, std::size_t nLength) {
    // The length bound lets a field that fills its whole room, with no zero byte, still end.
    // CString(p, n) then takes exactly n bytes.
    std::size_t n = 0;
    while (n < nLength && p[n] != 0) {
        ++n;
    }
    return CString(reinterpret_cast<const char*>(p), n);
}

// Text cut to its room, zero-padded to the whole room.
void PutFixed(BYTE* p, const CString& strText, std::size_t nRoom) {
    // The memset clears the whole room, so a shorter text leaves zero bytes behind it, which
    // TextAt stops at when decoding.
    const CString strCut = platform::CutToRoom(strText, nRoom);
    std::memset(p, 0, nRoom);
    std::memcpy(p, strCut.data(), strCut.size());
}

// Text cut to its room; returns the number of bytes written.
std::size_t PutText(BYTE* p, const CString& strText, std::size_t nRoom) {
    // Adds no padding: the caller stores the returned length in a length byte or word, and Decode
    // reads that length back.
    const CString strCut = platform::CutToRoom(strText, nRoom);
    std::memcpy(p, strCut.data(), strCut.size());
    return strCut.size();
}

// Removes leading and trailing ASCII whitespace. For example, "  12 " gives nFirst 2 and nLast 3,
// so substr(2, 2) returns "12". Empty or all-blank text returns empty.
CString Trim(const CString& strText) {
    const char* kBlanks = " \t\r\n\v\f";
    const std::size_t nFirst = strText.find_first_not_of(kBlanks);
    if (nFirst == CString::npos) {
        return CString();
    }
    const std::size_t nLast = strText.find_last_not_of(kBlanks);
    return strText.substr(nFirst, nLast - nFirst + 1);
}

// Only the exact texts "1" and "2" map to their codes; any other text, empty included, gives 0.
int AgeUnitCode(const CString& strUnit) {
    if (strUnit == "1") {
        return 1;
    }
    if (strUnit == "2") {
        return 2;
    }
    return 0;
}

// The inverse of AgeUnitCode, so an unknown unit text makes the round trip as "0".
CString AgeUnitText(int nCode) {
    if (nCode == 1) {
        return "1";
    }
    if (nCode == 2) {
        return "2";
    }
    return "0";
}

}  // namespace

// Scans to the first zero byte, as strlen does. The bytes 0xA9, 0xAA and 0xAC join the next byte
// into one code unit by an offset; any other byte becomes a unit of the same value. For example,
// "A\xA9\x41" gives the units 0x41 and 0x51. Text without a pair is returned unchanged; otherwise
// the units are converted by platform::FromUtf16 and cut to kDeviceTextBytes.
CString DecodeDeviceText(const CString& strText) {
    const std::size_t nLength = std::strlen(strText.c_str());
    std::u16string strWide;
    bool bPair = false;
    std::size_t nEnd = nLength;
    std::size_t i = 0;
    while (i < nLength) {
        const BYTE b = static_cast<BYTE>(strText[i]);
        char16_t unit = b;
        if (b == 0xA9 || b == 0xAA || b == 0xAC) {
            if (i + 1 >= nLength) {
                // A pair prefix with nothing behind it: the text ends here.
                nEnd = i;
                break;
            }
            const BYTE c = static_cast<BYTE>(strText[i + 1]);
            if (b == 0xA9) {
                unit = static_cast<char16_t>(c + 0x10);
            } else if (b == 0xAA) {
                unit = static_cast<char16_t>(c + 0xCF);
            } else {
                // The subtraction is done in int and masked, so c below 0xA1 wraps. For example, c
                // = 0xA0 gives 0xFFFF.
                unit = static_cast<char16_t>((c - 0xA1) & 0xFFFF);
            }
            // Only the pair 0xAC 0xA1 can give 0 here: c is never zero inside the strlen length,
            // and the other two prefixes add positive offsets.
            if (unit == 0) {
                // The code unit 0 ends the converted text; no text carries it on.
                nEnd = i;
                break;
            }
            bPair = true;
            i += 2;
        } else {
            ++i;
        }
        // Units past the limit are not stored, but bPair can still be set by a later pair, which
        // makes the function convert the stored units.
        if (strWide.size() < kDeviceTextUnits) {
            strWide.push_back(unit);
        }
    }
    // Without any pair, the bytes up to nEnd come back without the 500-byte cut; nEnd only drops a
    // trailing prefix byte.
    if (!bPair) {
        return strText.substr(0, nEnd);
    }
    return platform::CutToRoom(platform::FromUtf16(strWide), kDeviceTextBytes);
}

// ---------------------------------------------------------------------------------------
// Patient values

void CEkgPatientInfo::Reset() {
    // Clears every field, m_nUnit and the date included, so fields that Decode finds no tag for
    // stay empty or zero.
    m_strID.clear();
    m_strName.clear();
    m_strAge.clear();
    m_strAgeUnit.clear();
    m_strSex.clear();
    m_strHeight.clear();
    m_strWeight.clear();
    m_strSurname.clear();
    m_nUnit = 0;
    m_nYear = m_nMonth = m_nDay = m_nHour = m_nMinute = 0;
    m_strMisc1.clear();
    m_strMisc0.clear();
    m_strHistory.clear();
    m_strComment.clear();
}

// bStore TRUE writes the members into the block; FALSE reads the block into them.
void CEkgPatientInfo::Serialize(BYTE* pBlock, BOOL bStore) {
    if (bStore) {
        Encode(pBlock);
    } else {
        Decode(pBlock);
    }
}

// Writes at fixed offsets from the block start. The item starts at 50 with its tag and
// kPatientItemSize, and each text field follows a byte holding its room. The age unit at 90 is a
// bare code. Bytes between fields are not cleared here; CEkgRecordInfo::Encode zeroes the whole
// block first.
void CEkgPatientInfo::Encode(BYTE* pBlock) const {
    BYTE* p = pBlock;
    p[50] = kTagPatient;
    p[51] = kPatientItemSize;
    p[52] = 16;
    PutFixed(p + 53, m_strID, 16);
    p[69] = 16;
    PutFixed(p + 70, m_strName, 16);
    p[86] = 3;
    PutFixed(p + 87, m_strAge, 3);
    p[90] = static_cast<BYTE>(AgeUnitCode(m_strAgeUnit));
    p[91] = 6;
    PutFixed(p + 92, m_strSex, 6);
    p[98] = 4;
    PutFixed(p + 99, m_strHeight, 4);
    p[103] = 4;
    PutFixed(p + 104, m_strWeight, 4);

    // The date item is a tag and a length of 10, then the year as ASCII digits at 112 and the
    // month, day, hour and minute as single bytes.
    p[kDate] = kTagDate;
    p[kDate + 1] = 10;
    char szYear[16];
    // For example, nYear 7 gives "0007". Only the first four characters are copied, so a longer
    // result loses its tail.
    std::snprintf(szYear, sizeof szYear, "%04d", m_nYear);
    std::memcpy(p + 112, szYear, std::min<std::size_t>(4, std::strlen(szYear)));
    // Each cast keeps only the low byte of the value.
    p[116] = static_cast<BYTE>(m_nMonth);
    p[117] = static_cast<BYTE>(m_nDay);
    p[118] = static_cast<BYTE>(m_nHour);
    p[119] = static_cast<BYTE>(m_nMinute);

    // The length byte in front of each misc text lets Decode read it back without a terminator.
    p[kMisc1] = static_cast<BYTE>(PutText(p + kMisc1 + 1, m_strMisc1, kMisc1Room));
    p[kMisc0] = static_cast<BYTE>(PutText(p + kMisc0 + 1, m_strMisc0, kMisc0Room));

    p[kComment] = kTagComment;
    // The comment and the history use a tag byte followed by a 16-bit big-endian length, so they
    // can be longer than 255 bytes.
    PutWord(p + kComment + 1,
            static_cast<int>(PutText(p + kComment + 3, m_strComment, kCommentRoom)));

    p[kSurname] = 16;
    PutFixed(p + kSurname + 1, m_strSurname, 16);

    p[kHistory] = kTagHistory;
    PutWord(p + kHistory + 1,
            static_cast<int>(PutText(p + kHistory + 3, m_strHistory, kHistoryRoom)));
}

void CEkgPatientInfo::Decode(const BYTE* p) {
    // Reset first, so any part whose tag does not match is left empty or zero.
    Reset();
    if (p[50] == kTagPatient && p[51] == kPatientItemSize) {
        m_strID = TextAt(p + 53, 16);
        m_strName = TextAt(p + 70, 16);
        m_strAge = TextAt(p + 87, 3);
        m_strAgeUnit = AgeUnitText(p[90]);
        m_strSex = TextAt(p + 92, 6);
        m_strHeight = TextAt(p + 99, 4);
        m_strWeight = TextAt(p + 104, 4);
    }
    if (p[kDate] == kTagDate && p[kDate + 1] == 10) {
        CString strYear = TextAt(p + 112, 4);
        // This compares strings in byte order, not numbers. An empty string or "-001" sorts below
        // "0000" and becomes 0. "12a4" passes the test, and atoi reads it as 12.
        if (strYear < "0000" || strYear > "9999") {
            strYear = "0000";
        }
        m_nYear = static_cast<short>(std::atoi(strYear.c_str()));
        m_nMonth = p[116];
        m_nDay = p[117];
        m_nHour = p[118];
        m_nMinute = p[119];
    }
    // The stored length is capped at the field's room, and TextAt also stops at the first zero
    // byte.
    m_strMisc1 = TextAt(p + kMisc1 + 1, std::min<std::size_t>(p[kMisc1], kMisc1Room));
    m_strMisc0 = TextAt(p + kMisc0 + 1, std::min<std::size_t>(p[kMisc0], kMisc0Room));

    // Two forms are read. If the tag sits one byte later, a one-byte length follows it at
    // kComment+2. Otherwise, with the tag at kComment, a word length follows, as Encode writes it.
    int nComment = -1;
    if (p[kComment + 1] == kTagComment) {
        nComment = p[kComment + 2];
    } else if (p[kComment] == kTagComment) {
        nComment = GetWord(p + kComment + 1);
    }
    // A length of -1 (no tag found) or 0 leaves the comment empty.
    if (nComment > 0) {
        m_strComment = TextAt(p + kComment + 3, std::min<std::size_t>(nComment, kCommentRoom));
    }

    // The surname has no tag, so it is read whatever the bytes hold.
    m_strSurname = TextAt(p + kSurname + 1, 16);

    int nHistory = -1;
    if (p[kHistory + 1] == kTagHistory) {
        nHistory = p[kHistory + 2];
    } else if (p[kHistory] == kTagHistory) {
        nHistory = GetWord(p + kHistory + 1);
    }
    if (nHistory > 0) {
        m_strHistory = TextAt(p + kHistory + 3, std::min<std::size_t>(nHistory, kHistoryRoom));
    }
}

// The offsets are the block's patient offsets minus 50: 53→3, 70→20, 87→37, 90→40 and so on, so a
// device item has the same layout as the patient item. Unlike Decode, values are trimmed, and the
// date, misc, comment and history fields are left as they were.
BOOL CEkgPatientInfo::TakeDeviceItem(const BYTE* pItem, std::size_t nLength) {
    if (pItem == nullptr || nLength < static_cast<std::size_t>(kPatientItemSize)) {
        return FALSE;
    }
    m_strID = Trim(TextAt(pItem + 3, 16));
    m_strName = Trim(TextAt(pItem + 20, 16));
    m_strAge = Trim(TextAt(pItem + 37, 3));
    m_strAgeUnit = AgeUnitText(pItem[40]);
    m_strSex = Trim(TextAt(pItem + 42, 6));
    m_strHeight = Trim(TextAt(pItem + 49, 4));
    m_strWeight = Trim(TextAt(pItem + 54, 4));
    return TRUE;
}

// Assigns every member but keeps this object's m_nUnit.
void CEkgPatientInfo::CopyValuesFrom(const CEkgPatientInfo& other) {
    const short nUnit = m_nUnit;
    *this = other;
    m_nUnit = nUnit;
}

// ---------------------------------------------------------------------------------------
// Per-beat arrays

BOOL CEkgBeatArrays::Make(int nId, int nCount) {
    // Stores nCount + 1 shorts with the count in element 0. The 0x7FFF limit keeps the count
    // within a short. A count of 0 still makes an array for which Exists is true and Count is 0.
    // Any earlier array under nId is replaced.
    if (nId < 0 || nId >= kCount || nCount < 0 || nCount > 0x7FFF) {
        return FALSE;
    }
    m_aArrays[nId].assign(static_cast<std::size_t>(nCount) + 1, 0);
    m_aArrays[nId][0] = static_cast<short>(nCount);
    return TRUE;
}

// shrink_to_fit releases the memory as well; ids out of range are ignored.
void CEkgBeatArrays::Free(int nId) {
    if (nId >= 0 && nId < kCount) {
        m_aArrays[nId].clear();
        m_aArrays[nId].shrink_to_fit();
    }
}

void CEkgBeatArrays::FreeAll() {
    for (int i = 0; i < kCount; ++i) {
        Free(i);
    }
}

BOOL CEkgBeatArrays::Set(int nId, int nPosition, short nValue) {
    // Positions are 1-based, from 1 to Count(nId), because element 0 holds the count.
    if (!Exists(nId) || nPosition < 1 || nPosition > Count(nId)) {
        return FALSE;
    }
    m_aArrays[nId][nPosition] = nValue;
    return TRUE;
}

// Bad ids or positions give 0, which cannot be told apart from a stored 0.
short CEkgBeatArrays::Value(int nId, int nPosition) const {
    if (!Exists(nId) || nPosition < 1 || nPosition > Count(nId)) {
        return 0;
    }
    return m_aArrays[nId][nPosition];
}

BOOL CEkgBeatArrays::Exists(int nId) const {
    return nId >= 0 && nId < kCount && !m_aArrays[nId].empty();
}

int CEkgBeatArrays::Count(int nId) const {
    // Counts from the vector size rather than element 0; Make keeps the two equal.
    return Exists(nId) ? static_cast<int>(m_aArrays[nId].size()) - 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Record information

CEkgRecordInfo::CEkgRecordInfo() {
    ResetValues();
}

CEkgRecordInfo::~CEkgRecordInfo() {
    m_arrays.FreeAll();
}

// The filter bytes default to 0xFF, not 0. m_deviceInfo is not touched here.
void CEkgRecordInfo::ResetValues() {
    m_abyGlobals.fill(0);
    m_abyMarker.fill(0);
    m_abyFilter.fill(0xFF);
    m_astrStatements.clear();
    m_patient.Reset();
    m_arrays.FreeAll();
    m_strDeviceText.clear();
}

// Unlike ResetValues, this also frees the block.
void CEkgRecordInfo::Reset() {
    ResetValues();
    Free();
}

// Writes the current values straight away, so a new block never holds unset bytes.
BOOL CEkgRecordInfo::AllocBlock(BOOL bKeepLocked) {
    if (!Alloc(kSize, bKeepLocked)) {
        return FALSE;
    }
    return Serialize(TRUE);
}

BOOL CEkgRecordInfo::Serialize(BOOL bStore) {
    // A block smaller than kSize is refused, since Encode and Decode address every byte up to
    // kSize.
    if (!HasBlock() || GetSize() < kSize) {
        return FALSE;
    }
    BYTE* p = Lock();
    if (p == nullptr) {
        return FALSE;
    }
    if (bStore) {
        Encode(p);
    } else {
        Decode(p);
    }
    // Reached after either branch; a failed Lock returns earlier, before anything was locked.
    Unlock();
    return TRUE;
}

void CEkgRecordInfo::Encode(BYTE* p) const {
    // Zeroing first means every field not written below decodes as empty or zero.
    std::memset(p, 0, kSize);
    m_patient.Encode(p);
    std::memcpy(p + kFilter, m_abyFilter.data(), m_abyFilter.size());
    // Decode takes the globals back only when these bytes are kTagDirectory and 0x10. The zero
    // marker left by ResetValues therefore stores globals that are not read back.
    p[0] = m_abyMarker[0];
    p[1] = m_abyMarker[1];
    std::memcpy(p + kGlobals, m_abyGlobals.data(), m_abyGlobals.size());

    // Arrays and statement texts share the data area, which ends where a file keeps its
    // pacemaker list; what does not fit is left out rather than overwritten.
    int nPos = kDataArea;
    for (int nId = 0; nId < CEkgBeatArrays::kCount; ++nId) {
        // The ASCII id is written even for an absent array. Its length byte stays 0, and Decode
        // then makes it as an existing array with a count of 0.
        p[kArrayEntries + 2 * nId] = static_cast<BYTE>('0' + nId);
        if (!m_arrays.Exists(nId)) {
            continue;
        }
        // The cap of 127 keeps 2 * nCount within the length byte. For example, 200 values are
        // stored as 127, with a length byte of 254. The third bound stops the values before
        // kPaceList.
        const int nCount = std::min({m_arrays.Count(nId), 127, (kPaceList - nPos) / 2});
        p[kArrayEntries + 2 * nId + 1] = static_cast<BYTE>(2 * nCount);
        for (int i = 1; i <= nCount; ++i) {
            PutWord(p + nPos, m_arrays.Value(nId, i));
            nPos += 2;
        }
    }

    // Each statement takes a tag and length pair in the directory, and its text is packed without
    // a separator in the data area after the arrays.
    int nEntry = 0;
    for (const CString& strStatement : m_astrStatements) {
        if (nEntry >= kMaxStatements) {
            break;
        }
        const CString strCut = platform::CutToRoom(strStatement, kMaxStatementLength);
        // The first text that does not fit ends the loop; shorter texts after it are not tried.
        if (nPos + static_cast<int>(strCut.size()) > kPaceList) {
            break;
        }
        p[kStatementEntries + 2 * nEntry] = kTagStatement;
        p[kStatementEntries + 2 * nEntry + 1] = static_cast<BYTE>(strCut.size());
        std::memcpy(p + nPos, strCut.data(), strCut.size());
        nPos += static_cast<int>(strCut.size());
        ++nEntry;
    }
    // A zero pair ends the list when there are fewer than kMaxStatements entries.
    if (nEntry < kMaxStatements) {
        p[kStatementEntries + 2 * nEntry] = 0;
        p[kStatementEntries + 2 * nEntry + 1] = 0;
    }
}

void CEkgRecordInfo::Decode(const BYTE* p) {
    // Decode does not reset first: the globals, the filter and any array not listed keep their
    // earlier values unless their tags match.
    if (p[0] == kTagDirectory && p[1] == 0x10) {
        m_abyMarker = {p[0], p[1]};
        std::memcpy(m_abyGlobals.data(), p + kGlobals, m_abyGlobals.size());
    }

    // nPos follows the entries in the same order Encode wrote them. An entry with a bad id is
    // skipped without moving nPos.
    int nPos = kDataArea;
    for (int nEntry = 0; nEntry < CEkgBeatArrays::kCount; ++nEntry) {
        const int nId = p[kArrayEntries + 2 * nEntry] - '0';
        const int nLength = p[kArrayEntries + 2 * nEntry + 1];
        if (nId < 0 || nId >= CEkgBeatArrays::kCount) {
            continue;
        }
        // An odd length byte reads its whole words only; for example, 5 gives 2 values, but nPos
        // still moves by 5.
        const int nCount = nLength / 2;
        if (!m_arrays.Make(nId, nCount)) {
            continue;
        }
        for (int i = 0; i < nCount && nPos + 2 * i + 2 <= static_cast<int>(kSize); ++i) {
            m_arrays.Set(nId, i + 1, static_cast<short>(GetWord(p + nPos + 2 * i)));
        }
        nPos += nLength;
    }

    m_patient.Decode(p);

    // A writer that did not stop at the directory's 19 entries went on over the patient item:
    // its statements are read on, and when the record cannot hold them all, the first ones
    // stay, a mark counts those left out and the class line "[...]" keeps its place last.
    m_astrStatements.clear();
    // Reads entries until one lacks the tag or has the length 0xFF. Each text is cut to what is
    // left before kSize, any CR and LF bytes after it are skipped, and then it is decoded and
    // trimmed. Empty texts are dropped.
    for (int nEntry = 0; nEntry < kMaxStatementsWritten; ++nEntry) {
        const BYTE* pEntry = p + kStatementEntries + 2 * nEntry;
        if (pEntry[0] != kTagStatement || pEntry[1] == 0xFF) {
            break;
        }
        const int nAvail = std::max(0, static_cast<int>(kSize) - nPos);
        const int nLength = std::min<int>(pEntry[1], nAvail);
        const CString strRaw = TextAt(p + nPos, static_cast<std::size_t>(nLength));
        nPos += nLength;
        while (nPos < static_cast<int>(kSize) && (p[nPos] == 0x0D || p[nPos] == 0x0A)) {
            ++nPos;
        }
        const CString strText = Trim(DecodeDeviceText(strRaw));
        if (!strText.empty()) {
            m_astrStatements.push_back(strText);
        }
    }
    const int nRead = static_cast<int>(m_astrStatements.size());
    // With K = kMaxStatements and 25 texts read, the last starting with '[': the first K-2 are
    // kept, then "... (+N)" with N = 25 - (K-2) - 1, then the class line, K entries in all.
    // front() is valid because empty texts were never stored.
    if (nRead > kMaxStatements) {
        const bool bClass = m_astrStatements.back().front() == '[';
        const int nKept = kMaxStatements - (bClass ? 2 : 1);
        const CString strClass = m_astrStatements.back();
        m_astrStatements.resize(static_cast<std::size_t>(nKept));
        m_astrStatements.push_back("... (+" + std::to_string(nRead - nKept - (bClass ? 1 : 0)) +
                                   ")");
        if (bClass) {
            m_astrStatements.push_back(strClass);
        }
    }

    // The filter bytes are taken only under their tag; otherwise the earlier bytes stay.
    if (p[kFilter] == kTagFilter) {
        std::memcpy(m_abyFilter.data(), p + kFilter, m_abyFilter.size());
    }
}

// Setting the marker makes Encode write kTagDirectory and 0x10, so a later Decode of that block
// reads the globals back.
BOOL CEkgRecordInfo::TakeDirectoryItem(const BYTE* pItem, std::size_t nLength) {
    if (pItem == nullptr || nLength < 18 || pItem[0] != kTagDirectory) {
        return FALSE;
    }
    m_abyMarker = {kTagDirectory, 0x10};
    std::memcpy(m_abyGlobals.data(), pItem + 2, m_abyGlobals.size());
    return TRUE;
}

// The whole item is copied, tag included, in the layout SetFilterInfo builds.
BOOL CEkgRecordInfo::TakeFilterItem(const BYTE* pItem, std::size_t nLength) {
    if (pItem == nullptr || nLength < 6 || pItem[0] != kTagFilter) {
        return FALSE;
    }
    std::memcpy(m_abyFilter.data(), pItem, m_abyFilter.size());
    return TRUE;
}

// The globals are read as big-endian words at 2 * nType; a type outside 0 to 7 gives 0.
short CEkgRecordInfo::GetRhythmParam(short nType) const {
    if (nType < 0 || nType > 7) {
        return 0;
    }
    return static_cast<short>(GetWord(m_abyGlobals.data() + 2 * nType));
}

void CEkgRecordInfo::SetGlobalValue(int nIndex, short nValue) {
    if (nIndex >= 0 && nIndex < 8) {
        PutWord(m_abyGlobals.data() + 2 * nIndex, nValue);
    }
}

// Capped at 0x7FFF so that the count fits in a short.
short CEkgRecordInfo::GetAnalysisCnt() const {
    return static_cast<short>(std::min<std::size_t>(m_astrStatements.size(), 0x7FFF));
}

CString CEkgRecordInfo::GetAnalysis(short nIndex) const {
    return GetStatement(nIndex);
}

CString CEkgRecordInfo::GetStatement(int nIndex) const {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_astrStatements.size()) {
        return CString();
    }
    return m_astrStatements[static_cast<std::size_t>(nIndex)];
}

CString CEkgRecordInfo::GetPatientInfo(short nType) const {
    switch (nType) {
        case 0:
            return m_patient.m_strID;
        case 1:
            return m_patient.m_strName;
        case 2:
            return m_patient.m_strAge;
        case 3:
            return m_patient.m_strSex;
        case 4:
            return m_patient.m_strHeight;
        case 5:
            return m_patient.m_strWeight;
        case 6:
            return m_patient.m_strHistory;
        case 7:
            // Type 7 returns the low byte of m_nUnit as a single character; SetPatientInfo reads
            // it back as an unsigned byte, so 200 makes the round trip as 200.
            return CString(1, static_cast<char>(m_patient.m_nUnit));
        case 8:
            return m_patient.m_strSurname;
        case 9:
            return m_patient.m_strAgeUnit;
        default:
            return CString();
    }
}

void CEkgRecordInfo::SetPatientInfo(short nType, const CString& strText) {
    switch (nType) {
        case 0:
            m_patient.m_strID = strText;
            break;
        case 1:
            m_patient.m_strName = strText;
            break;
        case 2:
            m_patient.m_strAge = strText;
            break;
        case 3:
            m_patient.m_strSex = strText;
            break;
        case 4:
            m_patient.m_strHeight = strText;
            break;
        case 5:
            m_patient.m_strWeight = strText;
            break;
        case 6:
            m_patient.m_strHistory = strText;
            break;
        case 7:
            m_patient.m_nUnit =
                strText.empty() ? 0 : static_cast<short>(static_cast<BYTE>(strText[0]));
            break;
        case 8:
            m_patient.m_strSurname = strText;
            break;
        case 9:
            m_patient.m_strAgeUnit = strText;
            break;
        default:
            break;
    }
}

void CEkgRecordInfo::SetFilterInfo(short nAC, short nLPF, short nBF, short nMF) {
    // Only the low byte of each value is kept. The block order is AC, LPF, BF, MF, after the tag
    // and the count of 4.
    m_abyFilter = {kTagFilter,
                   4,
                   static_cast<BYTE>(nAC & 0xFF),
                   static_cast<BYTE>(nLPF & 0xFF),
                   static_cast<BYTE>(nBF & 0xFF),
                   static_cast<BYTE>(nMF & 0xFF)};
}

// Types 2 and 3 read m_deviceInfo, which Encode does not write into the block.
CString CEkgRecordInfo::GetMisc(short nType) const {
    switch (nType) {
        case 0:
            return m_patient.m_strMisc0;
        case 1:
            return m_patient.m_strMisc1;
        case 2:
            return m_deviceInfo.m_strCompany;
        case 3:
            return m_deviceInfo.m_strDevice;
        default:
            return CString();
    }
}

void CEkgRecordInfo::SetMisc(short nType, const CString& strText) {
    switch (nType) {
        case 0:
            m_patient.m_strMisc0 = strText;
            break;
        case 1:
            m_patient.m_strMisc1 = strText;
            break;
        case 2:
            m_deviceInfo.m_strCompany = strText;
            break;
        case 3:
            m_deviceInfo.m_strDevice = strText;
            break;
        default:
            break;
    }
}

namespace {
// A date of the (Gregorian) calendar in the years "%04d" writes, and a time of day.
bool IsValidTime(int nYear, int nMonth, int nDay, int nHour, int nMinute) {
    // Years 0 to 9999 keep "%04d" at four digits. By the leap rule, year 100 has no 29 February,
    // while year 400 has one.
    static const int s_anDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nYear < 0 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nHour < 0 || nHour > 23 ||
        nMinute < 0 || nMinute > 59) {
        return false;
    }
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    const int nLast = s_anDays[nMonth - 1] + (nMonth == 2 && bLeap ? 1 : 0);
    return nDay >= 1 && nDay <= nLast;
}
}  // namespace

// An invalid time is refused and leaves the stored values unchanged.
BOOL CEkgRecordInfo::SetTime(short nYear, short nMonth, short nDay, short nHour, short nMinute) {
    if (!IsValidTime(nYear, nMonth, nDay, nHour, nMinute)) {
        return FALSE;
    }
    m_patient.m_nYear = nYear;
    m_patient.m_nMonth = nMonth;
    m_patient.m_nDay = nDay;
    m_patient.m_nHour = nHour;
    m_patient.m_nMinute = nMinute;
    return TRUE;
}

CString CEkgRecordInfo::GetTime() const {
    char sz[64];
    // Gives twelve digits when the fields are in range. Decode does not check its date bytes, so a
    // month of 200 widens the text.
    std::snprintf(sz, sizeof sz, "%04d%02d%02d%02d%02d", m_patient.m_nYear, m_patient.m_nMonth,
                  m_patient.m_nDay, m_patient.m_nHour, m_patient.m_nMinute);
    return sz;
}

// ---------------------------------------------------------------------------------------
// Lead measurement block

BOOL CMorphologyTable::Alloc(DWORD nBytes, BOOL) {
    // The keep-locked flag is ignored: the buffer is always kept locked.
    return CGlobalBuffer::Alloc(nBytes, TRUE);
}

BOOL CMorphologyTable::Create() {
    if (!Alloc(kSize, TRUE)) {
        return FALSE;
    }
    BYTE* p = Lock();
    // The header is the tag and the lead count; the values follow at offset 2, with 36 bytes for
    // each lead.
    p[0] = ekgblock::kTagMorphology;
    p[1] = kLeads;
    return TRUE;
}

short CMorphologyTable::Value(int nLead, int nValue) const {
    if (nLead < 0 || nLead >= kLeads || nValue < 0 || nValue >= kValuesPerLead) {
        return 0;
    }
    // For example, lead 1, value 3 gives 2 + 36 + 6 = 44.
    const DWORD dwOffset = 2 + 36 * nLead + 2 * nValue;
    // Checks the size as well, so a buffer allocated smaller than kSize gives 0 instead of reading
    // past its end.
    if (Data() == nullptr || dwOffset + 2 > GetSize()) {
        return 0;
    }
    return static_cast<short>(GetWord(Data() + dwOffset));
}

BOOL CMorphologyTable::SetValue(int nLead, int nValue, short nNumber) {
    if (nLead < 0 || nLead >= kLeads || nValue < 0 || nValue >= kValuesPerLead) {
        return FALSE;
    }
    BYTE ab[2];
    PutWord(ab, nNumber);
    // The values are stored big-endian at the same offsets that Value reads.
    return WriteAt(2 + 36 * nLead + 2 * nValue, ab, 2);
}

short CMorphologyTable::GetMorphologyParam(short nType, short nCh) const {
    if (nType < 0 || nType >= kKinds) {
        return 0;
    }
    // Kind nType is value 3 + nType of the lead; Value rejects a bad lead in nCh and returns 0.
    return Value(nCh, 3 + nType);
}
