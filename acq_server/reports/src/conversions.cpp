#include "acq_server/reports/conversions.h"

#include <sys/stat.h>

#include <vector>

#include "acq_server/reports/ekgtextreport.h"
#include "acq_server/reports/outputpaths.h"
#include "acq_server/reports/spirotextreport.h"
#include "platform/format.h"

namespace acq_reports {

namespace {

using platform::Format;

void Log(const ConversionLog& log, const std::string& text) {
    if (log) log(text);
}

// One output of a record: whether it is asked for, its file, why its folder cannot take it
// (0 when it can), the step's name in the log and the step itself (TRUE when written).
struct COutput {
    bool bOn;
    std::string strPath;
    int nFolderError;
    const char* pszStep;
    std::function<bool()> make;
};

// Its file stands and is not older than the record: made by an earlier run of the record's
// conversions (a file left from another record of that name, since removed, is older). A
// link under its name is none (the output replaces it).
bool IsMade(const std::string& strOutput, const std::string& strRecord) {
    struct stat out {};
    struct stat rec {};
    if (::lstat(strOutput.c_str(), &out) != 0 || !S_ISREG(out.st_mode) ||
        ::stat(strRecord.c_str(), &rec) != 0)
        return false;
    return out.st_mtim.tv_sec != rec.st_mtim.tv_sec ? out.st_mtim.tv_sec > rec.st_mtim.tv_sec
                                                    : out.st_mtim.tv_nsec >= rec.st_mtim.tv_nsec;
}

// Opens the record and makes the outputs asked for that are not made yet, in order; a
// failing step is logged as "\nCMainFrame::<caller> <step> FAIL (<file>)\n" and the next
// one runs. FALSE when one failed. Where every output asked for is made already, the record is
// not opened again (with every switch off it still is, as it always was). An output whose
// folder cannot take it (a link stands there) is not tried, and fails.
bool MakeOutputs(const std::vector<COutput>& outputs, const std::string& strRecord,
                 const char* pszCaller, const char* pszOpen, const std::function<bool()>& open,
                 const ConversionLog& log) {
    bool bAny = false;
    std::vector<const COutput*> owed;
    for (const COutput& o : outputs) {
        if (!o.bOn)
            continue;
        bAny = true;
        if (o.nFolderError != 0 || !IsMade(o.strPath, strRecord))
            owed.push_back(&o);
    }
    if (bAny && owed.empty())
        return true;
    if (!open()) {
        Log(log, Format("\nCMainFrame::%s FAIL - %s(%s)\n", pszCaller, pszOpen, strRecord.c_str()));
        return true;  // the record is what fails: running it again would not help
    }
    Log(log, Format("\nCMainFrame::%s Open - %s(%s)\n", pszCaller, pszOpen, strRecord.c_str()));
    bool bAll = true;
    for (const COutput* o : owed) {
        if (o->nFolderError == 0 && o->make())
            continue;
        Log(log,
            Format("\nCMainFrame::%s %s FAIL (%s)\n", pszCaller, o->pszStep, o->strPath.c_str()));
        bAll = false;
    }
    return bAll;
}

// The switches of one record kind's outputs and text report.
struct CKindSwitches {
    int nRecordKind;
    bool SConversionSettings::*pJpeg;
    bool SConversionSettings::*pPdf;
    bool SConversionSettings::*pText;
    bool SConversionSettings::*pDicom;
    bool SConversionSettings::*pPatient;
    bool SConversionSettings::*pParam;
    bool SConversionSettings::*pDiag;
    bool SConversionSettings::*pHosp;
};
using S = SConversionSettings;
constexpr CKindSwitches kEkg = {kRecordEkg,       &S::bJpegEkg,    &S::bPdfEkg,
                                &S::bTxtEkg,      &S::bDicomEkg,   &S::bTxtPatEkg,
                                &S::bTxtParamEkg, &S::bTxtDiagEkg, &S::bTxtHospEkg};
constexpr CKindSwitches kSpiro = {kRecordSpiro,     &S::bJpegSpr,    &S::bPdfSpr,
                                  &S::bTxtSpr,      &S::bDicomSpr,   &S::bTxtPatSpr,
                                  &S::bTxtParamSpr, &S::bTxtDiagSpr, &S::bTxtHospSpr};

// What the text report of a record names and holds.
struct CReport {
    SReportSettings settings;
    SReportFiles files;
    std::string strPath;  // the report itself; empty when it is off
    // Why the folder of the picture, the PDF or the report cannot take it (0: it can).
    int nJpegFolder = 0, nPdfFolder = 0, nTextFolder = 0;
};

CReport ReportOf(const std::string& strRecord, const S& s, const CKindSwitches& k) {
    auto path = [&](int nKind, bool bOn, int* pFolderError) {
        return bOn ? OutputPath(nKind, strRecord, k.nRecordKind, s.nFolderType, pFolderError)
                   : std::string();
    };
    CReport r;
    r.settings.bJpeg = s.*k.pJpeg;
    r.settings.bPdf = s.*k.pPdf;
    r.settings.bDicom = s.*k.pDicom;
    r.settings.bPatient = s.*k.pPatient;
    r.settings.bParam = s.*k.pParam;
    r.settings.bDiag = s.*k.pDiag;
    r.settings.bHosp = s.*k.pHosp;
    r.files.strRecord = strRecord;
    r.files.strJpeg = path(kOutJpeg, s.*k.pJpeg, &r.nJpegFolder);
    r.files.strPdf = path(kOutPdf, s.*k.pPdf, &r.nPdfFolder);
    r.files.strDicom = path(kOutDicom, s.*k.pDicom, nullptr);  // named, never made here
    r.strPath = path(kOutText, s.*k.pText, &r.nTextFolder);
    return r;
}

}  // namespace

bool ConvertEkgRecord(IEkgConversionControl* pControl, const std::string& strPath,
                      const SConversionSettings& s, const ConversionLog& log, std::time_t now) {
    // A ".raw" record (or anything else) is listed but never converted.
    if (!pControl || OutputPath(kOutJpeg, strPath, kRecordEkg, 0).empty())
        return true;
    const CReport report = ReportOf(strPath, s, kEkg);
    int nXmlFolder = 0;
    const std::string strXml =
        s.bXmlEkg ? OutputPath(kOutXml, strPath, kRecordEkg, s.nFolderType, &nXmlFolder) : "";
    IEkgConversionControl& c = *pControl;
    const std::vector<COutput> outputs = {
        {s.bJpegEkg, report.files.strJpeg, report.nJpegFolder, "EKGMakeImage",
         [&] {
             // Solid black traces of width 2 on every image.
             c.EKGSetGraphPen(0, 2, 0);
             return c.EKGMakeImage(report.files.strJpeg, s.nJpegType, s.nJpegGain, s.nJpegRhythm,
                                   s.nJpegWidthEkg, 0);
         }},
        {s.bPdfEkg, report.files.strPdf, report.nPdfFolder, "EKGMakePDF",
         [&] {
             return c.EKGMakePDF(report.files.strPdf, s.nPdfType, s.nPdfGain, s.nPdfRhythm,
                                 s.nPdfWidthEkg);
         }},
        {s.bTxtEkg, report.strPath, report.nTextFolder, "WriteEkgTextReport",
         [&] {
             return WriteEkgTextReport(report.strPath, c, report.settings, report.files, now) != 0;
         }},
        {s.bXmlEkg, strXml, nXmlFolder, "EKGMakeXML", [&] { return c.EKGMakeXML(strXml); }},
    };
    return MakeOutputs(
        outputs, strPath, "MakeFile", "m_Wavelin.EKGOpenFile",
        [&] { return c.EKGOpenFile(strPath); }, log);
}

bool ConvertSpiroRecord(ISpiroConversionControl* pControl, const std::string& strPath,
                        const SConversionSettings& s, const ConversionLog& log, std::time_t now) {
    if (!pControl || OutputPath(kOutJpeg, strPath, kRecordSpiro, 0).empty())
        return true;
    const CReport report = ReportOf(strPath, s, kSpiro);
    ISpiroConversionControl& c = *pControl;
    // A negative answer is one of the control's error codes.
    const std::vector<COutput> outputs = {
        {s.bJpegSpr, report.files.strJpeg, report.nJpegFolder, "SaveJPEG",
         [&] { return c.SaveJPEG(report.files.strJpeg, s.nJpegWidthSpr) >= 0; }},
        {s.bPdfSpr, report.files.strPdf, report.nPdfFolder, "SavePDF",
         [&] { return c.SavePDF(report.files.strPdf, s.nPdfWidthSpr) >= 0; }},
        {s.bTxtSpr, report.strPath, report.nTextFolder, "WriteSpiroTextReport",
         [&] {
             return WriteSpiroTextReport(report.strPath, c, report.settings, report.files, now) !=
                    0;
         }},
    };
    return MakeOutputs(
        outputs, strPath, "MakeSpiroFile", "m_Flowlin.Open",
        [&] { return c.Open(strPath, 0) >= 0; }, log);
}

}  // namespace acq_reports
