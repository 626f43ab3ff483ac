/*
 * Builds the paths of a record's report files (JPEG, text, PDF, DICOM, XML) from the record file's
 * path. OutputPath checks the record's extension against its kind. For folder type 2 it asks
 * MakeDataFolders to move the target into a per-kind folder beside the record's own EKG or SPIRO
 * folder. It then swaps the last extension for "_" plus that extension plus the output's
 * extension. Folder errors come back through an optional out pointer, and they can be nonzero only
 * when the output really goes into the per-kind folder.
 */
#include "acq_server/reports/outputpaths.h"

#include <cctype>

#include "platform/folders.h"
#include "platform/nofollow.h"

namespace acq_reports {

namespace {

const char* RecordFolderName(int nRecordKind) {
    // Any kind other than kRecordSpiro counts as ECG.
    return nRecordKind == kRecordSpiro ? "SPIRO" : "EKG";
}

// Splits "dir/name" at its last separator: folder without the separator, and the name.
void SplitLast(const std::string& strPath, std::string& strDir, std::string& strName) {
    std::size_t slash = strPath.find_last_of('/');
    // With no separator the folder is empty, which MakeDataFolders reads as "not in its own
    // folder".
    if (slash == std::string::npos) {
        strDir.clear();
        strName = strPath;
    } else {
        strDir = strPath.substr(0, slash);
        strName = strPath.substr(slash + 1);
    }
}

std::string Lower(std::string s) {
    // Going through unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* ExtensionOf(int nKind) {
    switch (nKind) {
    case kOutJpeg: return ".jpg";
    case kOutText: return ".txt";
    case kOutPdf: return ".pdf";
    case kOutDicom: return ".dcm";
    case kOutXml: return ".xml";
    // Kinds with no file of their own (EKG, SPIRO) give nullptr, which OutputPath turns into an
    // empty path.
    default: return nullptr;
    }
}

}  // namespace

const char* OutputFolderName(int nKind) {
    switch (nKind) {
    case kOutEkg: return "EKG";
    case kOutSpiro: return "SPIRO";
    case kOutJpeg: return "JPEG";
    case kOutText: return "TEXT";
    case kOutPdf: return "PDF";
    case kOutDicom: return "DICOM";
    case kOutXml: return "XML";
    // An empty name means "no subfolder" to MakeDataFolders.
    default: return "";
    }
}

std::string MakeDataFolders(int nKind, const std::string& strPath, int nRecordKind,
                            int* pFolderError) {
    const char* pszSub = OutputFolderName(nKind);
    std::string strDir, strName;
    SplitLast(strPath, strDir, strName);
    std::string strParent, strLast;
    SplitLast(strDir, strParent, strLast);
    // The record has its own folder only if the folder's last component is exactly "EKG" or
    // "SPIRO", matching its kind; the comparison is case-sensitive.
    const bool bOwnFolder = !strDir.empty() && strLast == RecordFolderName(nRecordKind);
    const std::string strBase = bOwnFolder ? strParent : strDir;
    const std::string strFolder = (strBase.empty() ? std::string(".") : strBase) + "/" + pszSub;
    if (pFolderError) *pFolderError = 0;
    // A record outside its own folder keeps its output beside it; the per-kind folder is still
    // made when the kind names one.
    if (!*pszSub || !bOwnFolder) {
        // Made, but not used: errors are left to the writer of the file, which fails without
        // leaving anything.
        if (*pszSub) platform::MakeDirs(strFolder);
        return strPath;
    }
    // The output goes there: a link standing under its name is never written through.
    const int nError = platform::MakeFolderNoFollow(strFolder);
    // The path below is returned even on error, so a caller must read pFolderError to know whether
    // the folder is usable.
    if (pFolderError) *pFolderError = nError;
    // Example: "w/EKG/a.ekg" with JPEG gives base "w" and returns "w/JPEG/a.ekg"; OutputPath trims
    // the extension afterwards.
    return strBase + "/" + pszSub + "/" + strName;
}

std::string OutputPath(int nKind, const std::string& strRecordPath, int nRecordKind,
                       int nFolderType, int* pFolderError) {
    // Cleared first, so every early return below leaves no error from an earlier call.
    if (pFolderError) *pFolderError = 0;
    const char* pszExt = ExtensionOf(nKind);
    if (!pszExt) return {};
    std::string strDir, strName;
    SplitLast(strRecordPath, strDir, strName);
    std::size_t dot = strName.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string strExt = Lower(strName.substr(dot + 1));
    // Compared lower-cased, so "x.EKG" passes, while an ECG ".raw" record, or a spirometry file
    // not ending in fvc, svc or mvv, gets no path.
    if (nRecordKind == kRecordEkg ? strExt != "ekg"
                                  : (strExt != "fvc" && strExt != "svc" && strExt != "mvv")) {
        return {};
    }
    // Only folder type 2 moves outputs; types 0 and 1 keep them beside the record.
    std::string strPath = nFolderType == 2
                              ? MakeDataFolders(nKind, strRecordPath, nRecordKind, pFolderError)
                              : strRecordPath;
    // Only the last extension becomes the suffix: "x.EKG" -> "x_ekg.jpg".
    strPath.resize(strPath.size() - (strName.size() - dot));
    // MakeDataFolders keeps the record's name at the end, so cutting strName.size() - dot
    // characters removes exactly ".EKG"; "w/x.EKG" with JPEG becomes "w/x" + "_ekg" + ".jpg".
    return strPath + "_" + strExt + pszExt;
}

}  // namespace acq_reports
