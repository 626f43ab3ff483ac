// A link standing under one of the names the real QarServer program makes in its working
// folder (its owed-marker folder, its list file, its conversion mark, the folders of its
// records and of their outputs) is never followed: nothing where it points is read or
// written (every file and folder there keeps its bytes and its access time), the link is
// logged once however often it is met, the record is answered (refused only where its own
// folder is the link) and, once the link is gone, listed and converted; no record answered
// "taken" is lost, and what the link pointed at never comes into the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "acq_server/list/owedrecords.h"
#include "acq_server/list/recordlist.h"
#include "platform/folders.h"
#include "platform/nofollow.h"
#include "qarserverrun.h"
#include "qtenv.h"
#include "testsupport/testsupport.h"

namespace {

using qare2e::Count;
using qare2e::kQuickRetry;
using qare2e::WaitForFile;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// A real record inside the working folder that only what lies outside names: listed or
// opened, it would show that the outside was read.
const char* const kBait = "BAIT_20260102030405.ekg";

// What stands where the link points, before the program starts.
enum class EOutside {
    kMarkers,  // a folder with a marker of each step naming the bait record
    kList,     // a list file whose entry names the bait record
    kMark,     // a conversion mark naming the one entry of the real list still owed
    kOutputs,  // a folder holding a file of the record's output's name
    kEmpty,    // an empty folder
};

struct CLinkCase {
    const char* pszName;    // the test's name
    const char* pszLink;    // the name in the working folder that is a link
    EOutside outside;       // what it points at ("outside/target", a folder or a file)
    int nFolderType;        // "FOLDER TYPE"
    bool bListUnwritable;   // "FQarServer.ini" is a folder too, so listings are owed
    const char* pszDevice;  // what the device sends ("{record}": a real ECG record file)
    bool bRefused;          // answered "refused" while the link stands
    const char* pszTold;    // said on standard error while it stands (nullptr: nothing)
    const char* pszRecord;  // where the record lies once taken, and its XML
    const char* pszXml;
};

const CLinkCase kCases[] = {
    {"OwedMarkerFolder", ".FQarServer.owed", EOutside::kMarkers, 0, true, "frame-ecg --id R", false,
     "List file cannot be written", "R_20260304050607.ekg", "R_20260304050607_ekg.xml"},
    {"ListFile", "FQarServer.ini", EOutside::kList, 0, false, "frame-ecg --id R", false,
     "FQarServer.ini (a link, not followed)", "R_20260304050607.ekg", "R_20260304050607_ekg.xml"},
    {"ConversionMark", ".FQarServer.converted", EOutside::kMark, 0, false, "frame-ecg --id R",
     false, nullptr, "R_20260304050607.ekg", "R_20260304050607_ekg.xml"},
    {"OutputFolder", "XML", EOutside::kOutputs, 2, false, "frame-ecg --id R", false, nullptr,
     "EKG/R_20260304050607.ekg", "XML/R_20260304050607_ekg.xml"},
    {"RecordFolder", "EKG", EOutside::kEmpty, 2, false, "frame-ecg --id R", true, nullptr,
     "EKG/R_20260304050607.ekg", "XML/R_20260304050607_ekg.xml"},
    {"PacketFileFolder", "EKG", EOutside::kEmpty, 2, false,
     "packet-files --send {record} --as P_20260102030405.EKG", true, nullptr,
     "EKG/P_20260102030405.EKG", "XML/P_20260102030405_ekg.xml"},
    {"PatientFolder", "R", EOutside::kEmpty, 1, false, "frame-ecg --id R", true, nullptr,
     "R/R_20260304050607.ekg", "R/R_20260304050607_ekg.xml"},
};

class QarServerLinksE2E : public qare2e::CServerTest,
                          public ::testing::WithParamInterface<CLinkCase> {
protected:
    void SetUp() override {
        CServerTest::SetUp();
        int nStatus = -1;
        RunCommand("python3 " FIXTURES_DIR "/ekg_fixtures.py " + ShellQuote(m_dir / "fixtures/"),
                   &nStatus);
        ASSERT_EQ(nStatus, 0);
        Register(WAVELIN_PATH);
        WriteSetting("XML EKG", "1");
        ASSERT_TRUE(platform::MakeDirs(Data()));
        ASSERT_TRUE(platform::MakeDirs(Outside()));
    }

    std::string Data() const { return m_pServer->Data(); }
    std::string Outside() const { return m_dir / "outside/"; }
    std::string Record() const { return m_dir / "fixtures/server.ekg"; }
    std::string Device(const CLinkCase& c) const {
        return m_pServer->Device(qare2e::Replace(c.pszDevice, "{record}", ShellQuote(Record())));
    }
    std::string Marker(const std::string& strPath) const {
        return "KIND=1\nID=BAIT\nTIME=" + std::to_string(std::time(nullptr)) + "\nPATH=" + strPath +
               "\n";
    }
    std::string Entry(const std::string& strID, const std::string& strPath) const {
        const std::string strTime = qare2e::Today() + "0000";
        return "PAT" + strID + "_" + strTime + "=" + strID + " " + strTime + " " + strPath;
    }

    // Puts what the case's link points at outside, with the records inside that only it
    // names; the link is made last.
    void MakeOutside(const CLinkCase& c) {
        const std::string target = Outside() + "target";
        ASSERT_TRUE(testsupport::WriteFile(Data() + kBait, ReadFile(Record())));
        switch (c.outside) {
            case EOutside::kMarkers:
                ASSERT_TRUE(testsupport::WriteFile(target + "/BAIT.list", Marker(Data() + kBait)));
                ASSERT_TRUE(
                    testsupport::WriteFile(target + "/BAIT.convert", Marker(Data() + kBait)));
                break;
            case EOutside::kList:
                ASSERT_TRUE(testsupport::WriteFile(
                    target, "[DATA_LIST]\r\n" + Entry("BAIT", Data() + kBait) + "\r\n"));
                break;
            case EOutside::kMark: {
                // The real list holds a record taken and not yet converted (a kill came in
                // between), the real mark before it; the mark outside names that record's
                // entry, as though it were converted.
                const std::string owed = Data() + "E_20260102030405.ekg";
                ASSERT_TRUE(testsupport::WriteFile(owed, ReadFile(Record())));
                ASSERT_TRUE(testsupport::WriteFile(Data() + CRecordList::kFileName,
                                                   "[DATA_LIST]\r\n" + Entry("E", owed) + "\r\n"));
                ASSERT_TRUE(testsupport::WriteFile(target, "PATE_" + qare2e::Today() + "0000\n"));
                break;
            }
            case EOutside::kOutputs:
                ASSERT_TRUE(testsupport::WriteFile(
                    target + "/" +
                        std::string(c.pszXml).substr(std::string(c.pszXml).rfind('/') + 1),
                    "not an output"));
                break;
            case EOutside::kEmpty:
                ASSERT_TRUE(platform::MakeDirs(target + "/"));
                break;
        }
        if (c.bListUnwritable) {
            ASSERT_TRUE(platform::MakeDirs(Data() + CRecordList::kFileName + "/"));
        }
        ASSERT_EQ(::symlink(target.c_str(), (Data() + c.pszLink).c_str()), 0);
    }

    // Every name outside, then each one's type, size, modification and access time, read
    // without reading any of them: the access times are set far back first, so that any
    // read of a file or folder there moves its own (ext4 updates an access time older than
    // a day at the next read).
    void FreezeOutside() {
        m_strNames = RunCommand("cd " + ShellQuote(Outside()) + " && find . | sort");
        SetAccessTimesBack();
        m_strState = OutsideState();
        ASSERT_NE(m_strState.find("946684800"), std::string::npos) << m_strState;
    }
    void SetAccessTimesBack() {
        RunCommand("cd " + ShellQuote(Outside()) + " && printf '%s' " + ShellQuote(m_strNames) +
                   " | xargs -d '\\n' touch -a -c -d @946684800");
    }
    std::string OutsideState() {
        return RunCommand("cd " + ShellQuote(Outside()) + " && printf '%s' " +
                          ShellQuote(m_strNames) +
                          " | xargs -d '\\n' stat -c '%n %F %s %.9Y %X' 2>&1");
    }
    // Nothing outside was read or written: the state first, then the names (finding them
    // reads the folders, whose access times are then set back again).
    void ExpectOutsideUntouched() {
        EXPECT_EQ(OutsideState(), m_strState);
        EXPECT_EQ(RunCommand("cd " + ShellQuote(Outside()) + " && find . | sort"), m_strNames);
        SetAccessTimesBack();
    }

    std::string m_strNames, m_strState;
};

}  // namespace

TEST_P(QarServerLinksE2E, NothingIsReadOrWrittenThroughTheLinkAndNoRecordIsLost) {
    const CLinkCase& c = GetParam();
    const std::string link = Data() + c.pszLink;
    MakeOutside(c);
    FreezeOutside();
    WriteSetting("FOLDER TYPE", std::to_string(c.nFolderType));
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));

    // While the link stands: answered, told where the operator must act, nothing outside.
    const std::string strReply = Device(c);
    EXPECT_NE(strReply.find(c.bRefused ? "REPLY fc0700ef" : "REPLY fc0600ef"), std::string::npos)
        << strReply;
    if (c.pszTold) {
        EXPECT_TRUE(m_pServer->WaitForStderr(c.pszTold, 20000)) << m_pServer->Stderr();
    }
    if (c.outside == EOutside::kMarkers) {
        // The listing owed is kept in a real folder beside the link.
        EXPECT_TRUE(RunUntil(
            [&] {
                return RunCommand("ls " + ShellQuote(Data() + COwedRecords::kBesideName) +
                                  " | grep -c '^R_.*\\.list$'") == "1\n";
            },
            20000));
    }
    RunFor(1500);  // retries meet the link again
    ExpectOutsideUntouched();
    // Owed until the link goes (a mark that is a link holds up nothing); find follows no link.
    if (c.outside != EOutside::kMark) {
        EXPECT_EQ(RunCommand("find " + ShellQuote(Data()) + " -name '*.xml'"), "");
    }

    // The link gone (a mark is replaced by the server itself), the record is listed and
    // converted; one refused is sent again.
    if (c.outside != EOutside::kMark) {
        ASSERT_EQ(::unlink(link.c_str()), 0);
    }
    if (c.bListUnwritable) {
        ASSERT_EQ(::rmdir((Data() + CRecordList::kFileName).c_str()), 0);
    }
    if (c.bRefused) {
        const std::string again = Device(c);
        EXPECT_NE(again.find("REPLY fc0600ef"), std::string::npos) << again;
    }
    EXPECT_TRUE(WaitForFile(Data() + c.pszXml, 120)) << c.pszXml;
    if (c.outside == EOutside::kMark) {
        EXPECT_TRUE(WaitForFile(Data() + "E_20260102030405_ekg.xml", 120));
    }
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);

    ExpectOutsideUntouched();
    // What stands there now is the server's own (a real mark in place of the link).
    EXPECT_FALSE(platform::IsLink(link));
    if (c.outside == EOutside::kMark) {
        EXPECT_TRUE(testsupport::Exists(link));
    }
    const std::string log = m_pServer->DebugLog();
    EXPECT_EQ(Count(log, "Not followed, a link: " + link + "\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Not followed, a link:"), 1u) << log;
    EXPECT_EQ(log.find("BAIT"), std::string::npos) << log;
    EXPECT_EQ(RowsOf(Data() + c.pszRecord), 1u);
    EXPECT_EQ(RowsOf(Data() + kBait), 0u);
    EXPECT_EQ(Rows().size(), c.outside == EOutside::kMark ? 2u : 1u);
    EXPECT_EQ(RunCommand("find " + ShellQuote(Data()) + " -name 'BAIT*'"), Data() + kBait + "\n");
}

INSTANTIATE_TEST_SUITE_P(Links, QarServerLinksE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CLinkCase>& info) {
                             return std::string(info.param.pszName);
                         });
