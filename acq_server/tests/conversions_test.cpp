// The conversions' calls, in order, for a table of settings, against a control that logs
// every call and answers as the test scripts it.
#include "acq_server/reports/conversions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "platform/format.h"
#include "testsupport/testsupport.h"

using namespace acq_reports;
using platform::Format;

namespace {

// Records every call with its arguments as text so a test can compare the exact sequence; the b
// flags script what open, image, PDF and XML answer.
struct CLoggingEkg : IEkgConversionControl {
    std::vector<std::string> calls;
    bool bOpen = true, bImage = true, bPdf = true, bXml = true;
    bool EKGOpenFile(const std::string& p) override {
        calls.push_back("EKGOpenFile(" + p + ")");
        return bOpen;
    }
    bool EKGSetGraphPen(short s, short w, std::uint32_t c) override {
        calls.push_back(Format("EKGSetGraphPen(%d,%d,%u)", s, w, c));
        return true;
    }
    bool EKGMakeImage(const std::string& p, short t, short g, short r, short w, short f) override {
        calls.push_back(Format("EKGMakeImage(%s,%d,%d,%d,%d,%d)", p.c_str(), t, g, r, w, f));
        return bImage;
    }
    bool EKGMakePDF(const std::string& p, short t, short g, short r, short w) override {
        calls.push_back(Format("EKGMakePDF(%s,%d,%d,%d,%d)", p.c_str(), t, g, r, w));
        return bPdf;
    }
    bool EKGMakeXML(const std::string& p) override {
        calls.push_back("EKGMakeXML(" + p + ")");
        return bXml;
    }
    // Fixed time; the other getters answer empty or zero, which is enough for the text reports to
    // be written, as the tests check.
    std::string GetTime() override { return "202603040506"; }
    std::string GetMisc(int) override { return ""; }
    std::string GetPatientInfo(int) override { return ""; }
    short GetRhythmParam(int) override { return 0; }
    short GetAnalysisCnt() override { return 0; }
    std::string GetAnalysis(int) override { return ""; }
};

// Open answers nOpen, where the tests use 1 as a test type and negatives as a refusal; SaveJPEG
// and SavePDF answer 0 for success, or negatives the tests set to script failure.
struct CLoggingSpiro : ISpiroConversionControl {
    std::vector<std::string> calls;
    short nOpen = 1, nJpeg = 0, nPdf = 0;
    short Open(const std::string& p, short t) override {
        calls.push_back(Format("Open(%s,%d)", p.c_str(), t));
        return nOpen;
    }
    short SaveJPEG(const std::string& p, short w) override {
        calls.push_back(Format("SaveJPEG(%s,%d)", p.c_str(), w));
        return nJpeg;
    }
    short SavePDF(const std::string& p, short w) override {
        calls.push_back(Format("SavePDF(%s,%d)", p.c_str(), w));
        return nPdf;
    }
    std::string GetInformation(int) override { return ""; }
    std::string GetRaceString() override { return ""; }
    std::string GetSmokeString() override { return ""; }
    std::string GetSmokePackString() override { return ""; }
    std::string GetFormulaString() override { return ""; }
    std::string GetAnalysisString() override { return ""; }
    std::string GetAnalysisStringPost() override { return ""; }
    // Follows Open's answer, so the test type agrees with what Open reported.
    short GetTestType() override { return nOpen; }
    short GetFileVersion() override { return 2; }
    short GetParamCount(short, short) override { return 0; }
    float GetParam(short, short, short) override { return 0; }
    short GetEcode(short, short) override { return 0; }
    short GetBestNo() override { return 1; }
    short GetBestNoPost() override { return 1; }
};

// All four ECG outputs on; every other setting keeps its default.
SConversionSettings AllEkg() {
    SConversionSettings s;
    s.bJpegEkg = s.bPdfEkg = s.bTxtEkg = s.bXmlEkg = true;
    return s;
}

}  // namespace

TEST(Conversions, EkgCallsInOrder) {
    testsupport::CTempDir dir;
    const std::string w = dir.Path();
    struct Case {
        const char* name;
        SConversionSettings settings;
        std::string record;
        std::vector<std::string> calls;
    };
    // Non-default type, gain, rhythm and width values show they reach the control unchanged and in
    // argument order.
    SConversionSettings typed = AllEkg();
    typed.bTxtEkg = false;
    typed.nJpegType = 2;
    typed.nJpegGain = 3;
    typed.nJpegRhythm = 7;
    typed.nJpegWidthEkg = 1024;
    typed.nPdfType = 1;
    typed.nPdfGain = 4;
    typed.nPdfRhythm = 11;
    typed.nPdfWidthEkg = 2700;
    // With folder type 2 and a record under "EKG/", outputs go to sibling JPEG, PDF, XML and TEXT
    // folders; the untouched settings arrive as 0,0,0 with width 800.
    SConversionSettings perKind = AllEkg();
    perKind.nFolderType = 2;
    SConversionSettings off;
    SConversionSettings xmlOnly;
    xmlOnly.bXmlEkg = true;
    // The pen is set after opening whenever an image or PDF follows, and not in the off or
    // XML-only cases. "x.EKG" gives the lower-case suffix "_ekg", and a ".raw" record is not even
    // opened.
    const Case cases[] = {
        {"every output", typed, w + "x.EKG",
         {"EKGOpenFile(" + w + "x.EKG)", "EKGSetGraphPen(0,2,0)",
          "EKGMakeImage(" + w + "x_ekg.jpg,2,3,7,1024,0)", "EKGMakePDF(" + w + "x_ekg.pdf,1,4,11,2700)",
          "EKGMakeXML(" + w + "x_ekg.xml)"}},
        {"a folder per kind", perKind, w + "EKG/a.ekg",
         {"EKGOpenFile(" + w + "EKG/a.ekg)", "EKGSetGraphPen(0,2,0)",
          "EKGMakeImage(" + w + "JPEG/a_ekg.jpg,0,0,0,800,0)", "EKGMakePDF(" + w + "PDF/a_ekg.pdf,0,0,0,800)",
          "EKGMakeXML(" + w + "XML/a_ekg.xml)"}},
        {"all off: opened only", off, w + "x.ekg", {"EKGOpenFile(" + w + "x.ekg)"}},
        {"xml only", xmlOnly, w + "x.ekg", {"EKGOpenFile(" + w + "x.ekg)", "EKGMakeXML(" + w + "x_ekg.xml)"}},
        {"a 6000-sample record is not converted", typed, w + "x.raw", {}},
    };
    for (const Case& c : cases) {
        // A fresh control for each case, so each expected list holds only that case's calls.
        CLoggingEkg control;
        ConvertEkgRecord(&control, c.record, c.settings, nullptr, 0);
        EXPECT_EQ(control.calls, c.calls) << c.name;
    }
    // The text report went to the TEXT folder beside EKG.
    EXPECT_TRUE(testsupport::Exists(w + "TEXT/a_ekg.txt"));
    // Of the cases with the record in the temp folder itself, only "every output" had text on, and
    // it turned text off.
    EXPECT_FALSE(testsupport::Exists(w + "x_ekg.txt"));
}

// A record the control cannot open is logged and owes nothing; outputs that cannot be
// written (here the text report's folder is a file) are each logged, the next one still
// made, and owed. ECG and spirometry alike.
TEST(Conversions, FailuresAreLoggedAndTheNextStepRuns) {
    testsupport::CTempDir dir;
    const std::string w = dir.Path();
    // A file named TEXT stands where folder type 2 needs the TEXT folder, so the text report fails
    // for both record kinds.
    testsupport::WriteFile(w + "TEXT", "in the way");
    SConversionSettings s = AllEkg();
    s.bJpegSpr = s.bPdfSpr = s.bTxtSpr = true;
    s.nFolderType = 2;
    CLoggingEkg ekgRefused, ekgFailing;
    ekgRefused.bOpen = false;
    // This control opens the record, but every output call answers false.
    ekgFailing.bImage = ekgFailing.bPdf = ekgFailing.bXml = false;
    CLoggingSpiro spiroRefused, spiroFailing;
    spiroRefused.nOpen = -4;
    spiroFailing.nJpeg = -6;
    spiroFailing.nPdf = -7;
    using Convert = std::function<bool(const ConversionLog&)>;
    // bDone is true when nothing is owed (a refused record, or no control at all) and false when
    // an output failed and must be made later.
    const struct {
        const char* name;
        Convert convert;
        bool bDone;
        std::vector<std::string> log;
    } cases[] = {
        {"ECG refused",
         [&](const ConversionLog& l) {
             return ConvertEkgRecord(&ekgRefused, w + "EKG/x.ekg", s, l, 0);
         },
         true,
         {"\nCMainFrame::MakeFile FAIL - m_Wavelin.EKGOpenFile(" + w + "EKG/x.ekg)\n"}},
        {"ECG outputs",
         [&](const ConversionLog& l) {
             return ConvertEkgRecord(&ekgFailing, w + "EKG/x.ekg", s, l, 0);
         },
         false,
         {"\nCMainFrame::MakeFile Open - m_Wavelin.EKGOpenFile(" + w + "EKG/x.ekg)\n",
          "\nCMainFrame::MakeFile EKGMakeImage FAIL (" + w + "JPEG/x_ekg.jpg)\n",
          "\nCMainFrame::MakeFile EKGMakePDF FAIL (" + w + "PDF/x_ekg.pdf)\n",
          "\nCMainFrame::MakeFile WriteEkgTextReport FAIL (" + w + "TEXT/x_ekg.txt)\n",
          "\nCMainFrame::MakeFile EKGMakeXML FAIL (" + w + "XML/x_ekg.xml)\n"}},
        {"ECG without a control",
         [&](const ConversionLog& l) {
             // With no control, nothing is called or logged and the record counts as done.
             return ConvertEkgRecord(nullptr, w + "EKG/x.ekg", s, l, 0);
         },
         true,
         {}},
        {"spirometry refused",
         [&](const ConversionLog& l) {
             return ConvertSpiroRecord(&spiroRefused, w + "SPIRO/y.svc", s, l, 0);
         },
         true,
         {"\nCMainFrame::MakeSpiroFile FAIL - m_Flowlin.Open(" + w + "SPIRO/y.svc)\n"}},
        {"spirometry outputs",
         [&](const ConversionLog& l) {
             return ConvertSpiroRecord(&spiroFailing, w + "SPIRO/y.svc", s, l, 0);
         },
         false,
         {"\nCMainFrame::MakeSpiroFile Open - m_Flowlin.Open(" + w + "SPIRO/y.svc)\n",
          "\nCMainFrame::MakeSpiroFile SaveJPEG FAIL (" + w + "JPEG/y_svc.jpg)\n",
          "\nCMainFrame::MakeSpiroFile SavePDF FAIL (" + w + "PDF/y_svc.pdf)\n",
          "\nCMainFrame::MakeSpiroFile WriteSpiroTextReport FAIL (" + w + "TEXT/y_svc.txt)\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        EXPECT_EQ(c.convert([&log](const std::string& line) { log.push_back(line); }), c.bDone)
            << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
    // Every step was tried.
    EXPECT_EQ(ekgFailing.calls.size(), 5u);
    EXPECT_EQ(spiroFailing.calls.size(), 3u);
}

// Conversions run again make only the outputs that are missing: those not made, or left by
// an earlier record of that name (older than the record); none missing, none opened.
TEST(Conversions, OnlyOutputsNotMadeYetAreMade) {
    testsupport::CTempDir dir;
    const std::string w = dir.Path();
    const std::string record = w + "x.ekg";
    // Written before the record, so it is older and counts as left by an earlier record; it is
    // made again.
    ASSERT_TRUE(testsupport::WriteFile(w + "x_ekg.jpg", "an earlier record's"));
    ::usleep(20000);
    ASSERT_TRUE(testsupport::WriteFile(record, "record"));
    ::usleep(20000);
    // Newer than the record, so these count as made and are not requested again.
    for (const char* made : {"x_ekg.pdf", "x_ekg.xml"})
        ASSERT_TRUE(testsupport::WriteFile(w + made, "made"));
    CLoggingEkg control;
    EXPECT_TRUE(ConvertEkgRecord(&control, record, AllEkg(), nullptr, 0));
    EXPECT_EQ(control.calls,
              (std::vector<std::string>{"EKGOpenFile(" + record + ")", "EKGSetGraphPen(0,2,0)",
                                        "EKGMakeImage(" + w + "x_ekg.jpg,0,0,0,800,0)"}));
    // The text report was missing, and the conversion writes it itself.
    EXPECT_TRUE(testsupport::Exists(w + "x_ekg.txt"));
    // The stand-in wrote no picture: now every output but that one stands.
    ASSERT_TRUE(testsupport::WriteFile(w + "x_ekg.jpg", "made"));
    CLoggingEkg again;
    EXPECT_TRUE(ConvertEkgRecord(&again, record, AllEkg(), nullptr, 0));
    // With all four outputs newer than the record, the record is not even opened.
    EXPECT_TRUE(again.calls.empty());
}

// An output whose folder is a link is never handed to the control: it fails (it stays owed)
// and the others are made. A link standing under an output's own name, though it points at
// a newer file, is no output made.
TEST(Conversions, NothingIsMadeThroughALink) {
    testsupport::CTempDir dir;
    const std::string w = dir / "work/", outside = dir / "outside/";
    const std::string record = w + "EKG/x.ekg";
    ASSERT_TRUE(testsupport::WriteFile(record, "record"));
    ::usleep(20000);
    ASSERT_TRUE(testsupport::WriteFile(outside + "x_ekg.xml", "newer than the record"));
    // JPEG is a link to a folder and PDF a link to a file; XML is a real folder, with a link
    // standing under the output's own name.
    ASSERT_EQ(::symlink(outside.c_str(), (w + "JPEG").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "x_ekg.xml").c_str(), (w + "PDF").c_str()), 0);
    ASSERT_TRUE(testsupport::WriteFile(w + "XML/other", ""));
    ASSERT_EQ(::symlink((outside + "x_ekg.xml").c_str(), (w + "XML/x_ekg.xml").c_str()), 0);
    SConversionSettings s = AllEkg();
    // Text is off so only the control's outputs are tested.
    s.bTxtEkg = false;
    s.nFolderType = 2;
    CLoggingEkg control;
    std::vector<std::string> log;
    // False because image and PDF stay owed.
    EXPECT_FALSE(ConvertEkgRecord(
        &control, record, s, [&log](const std::string& line) { log.push_back(line); }, 0));
    // No pen call appears: neither the image nor the PDF was handed to the control.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"EKGOpenFile(" + record + ")",
                                                       "EKGMakeXML(" + w + "XML/x_ekg.xml)"}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "\nCMainFrame::MakeFile Open - m_Wavelin.EKGOpenFile(" + record + ")\n",
                       "\nCMainFrame::MakeFile EKGMakeImage FAIL (" + w + "JPEG/x_ekg.jpg)\n",
                       "\nCMainFrame::MakeFile EKGMakePDF FAIL (" + w + "PDF/x_ekg.pdf)\n"}));
    // The logging control writes nothing, so the unchanged file shows the conversion itself wrote
    // nothing through the links.
    EXPECT_EQ(testsupport::ReadFile(outside + "x_ekg.xml"), "newer than the record");
}

TEST(Conversions, SpiroCallsInOrder) {
    testsupport::CTempDir dir;
    const std::string w = dir.Path();
    SConversionSettings s;
    s.bJpegSpr = s.bPdfSpr = s.bTxtSpr = true;
    s.nJpegWidthSpr = 768;
    s.nPdfWidthSpr = 600;

    CLoggingSpiro svc;
    // Open is given test type 0, and each save gets its own width setting.
    ConvertSpiroRecord(&svc, w + "y.SVC", s, nullptr, 0);
    EXPECT_EQ(svc.calls, (std::vector<std::string>{"Open(" + w + "y.SVC,0)", "SaveJPEG(" + w + "y_svc.jpg,768)",
                                                   "SavePDF(" + w + "y_svc.pdf,600)"}));
    // The text report was written by the conversion itself next to the record.
    EXPECT_TRUE(testsupport::Exists(w + "y_svc.txt"));

    CLoggingSpiro refused;
    refused.nOpen = -2;
    // A negative Open stops everything: no saves and no text report.
    ConvertSpiroRecord(&refused, w + "z.fvc", s, nullptr, 0);
    EXPECT_EQ(refused.calls, std::vector<std::string>{"Open(" + w + "z.fvc,0)"});
    EXPECT_FALSE(testsupport::Exists(w + "z_fvc.txt"));

    CLoggingSpiro other;
    // An ".ekg" name is not a spirometry record, so nothing is called.
    ConvertSpiroRecord(&other, w + "z.ekg", s, nullptr, 0);
    EXPECT_TRUE(other.calls.empty());

    // With folder type 2 and the record under "SPIRO/", outputs go to the sibling JPEG, PDF and
    // TEXT folders.
    s.nFolderType = 2;
    CLoggingSpiro perKind;
    ConvertSpiroRecord(&perKind, w + "SPIRO/m.mvv", s, nullptr, 0);
    EXPECT_EQ(perKind.calls,
              (std::vector<std::string>{"Open(" + w + "SPIRO/m.mvv,0)", "SaveJPEG(" + w + "JPEG/m_mvv.jpg,768)",
                                        "SavePDF(" + w + "PDF/m_mvv.pdf,600)"}));
    EXPECT_TRUE(testsupport::Exists(w + "TEXT/m_mvv.txt"));
}
