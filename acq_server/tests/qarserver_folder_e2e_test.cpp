// Two real QarServer programs, each with its own profile, whose settings name one working
// folder (two users of one machine, two machines on one share): only one of them works
// there. The second is refused with the folder named and status 1 while the first answers
// its devices, however the folder is spelled; once the first is killed, the folder is free
// and the next server converts every record the killed one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "acq_server/list/recordlist.h"
#include "acq_server/list/recordlistfile.h"
#include "qarserverrun.h"
#include "qtenv.h"
#include "testsupport/testsupport.h"

namespace {

using qare2e::CServer;
using qare2e::WaitForFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

class QarServerFolderE2E : public qare2e::CServerTest {
protected:
    void SetUp() override {
        CServerTest::SetUp();
        ::mkdir((m_other / "run").c_str(), 0700);
        m_pOther = std::make_unique<CServer>(m_other.Path());
        ASSERT_TRUE(m_pServer->WriteSetting("Working Folder", m_strShared));
        ASSERT_TRUE(m_pOther->WriteSetting("Working Folder", m_strShared));
    }

    // What the folder holds, each file with its size and time: what a refused server left.
    std::string Snapshot() {
        return RunCommand("find " + ShellQuote(m_strShared) + " -printf '%p %s %T@\\n' | sort");
    }
    std::string ListFile() const { return m_strShared + "/" + CRecordList::kFileName; }
    std::size_t FilesNamed(const std::string& strPattern) {
        return static_cast<std::size_t>(std::stoul(RunCommand(
            "find " + ShellQuote(m_strShared) + " -name " + ShellQuote(strPattern) + " | wc -l")));
    }
    // Refused: the folder and that another server uses it, status 1.
    void ExpectRefused(CServer& server, const std::string& strFolder) {
        std::string err;
        EXPECT_EQ(server.RunToEnd({}, err), 1) << err;
        EXPECT_NE(err.find("Working folder " + strFolder + " is used by another Qar server"),
                  std::string::npos)
            << err;
    }

    testsupport::CTempDir m_other;
    std::unique_ptr<CServer> m_pOther;
    const std::string m_strShared = m_dir / "shared";
};

}  // namespace

TEST_F(QarServerFolderE2E, ASecondServerOnAHeldFolderIsRefusedAndTheFirstRunsOn) {
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_NE(m_pServer->Device("frame-ecg --id A1").find("REPLY fc0600ef"), std::string::npos);
    // The first is done with its record (its conversion mark names it) before the look.
    std::string strKey;
    ASSERT_TRUE(RunUntil([&] {
        return CConversionMark::Read(m_strShared, strKey) && strKey.rfind("PATA1_", 0) == 0;
    }));
    ASSERT_EQ(::symlink(m_strShared.c_str(), (m_dir / "link").c_str()), 0);
    const std::string before = Snapshot();
    for (const std::string& strFolder : {m_strShared, m_strShared + "/", m_dir / "link"}) {
        SCOPED_TRACE(strFolder);
        ASSERT_TRUE(m_pOther->WriteSetting("Working Folder", strFolder));
        ExpectRefused(*m_pOther, strFolder);
    }
    EXPECT_EQ(Snapshot(), before);
    // The first answers and lists as before.
    EXPECT_NE(m_pServer->Device("frame-ecg --id A2").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    CRecordList list;
    list.LoadRows(m_strShared);
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].m_strPath, m_strShared + "/A2_20260304050607.ekg");
}

// Killed in the middle of its conversions, the first leaves no lock behind: the second,
// refused while the first ran, now starts on the folder and converts every record there.
TEST_F(QarServerFolderE2E, AfterAKillTheNextServerConvertsWhatTheKilledOneLeft) {
    for (CServer* pServer : {m_pServer.get(), m_pOther.get()}) {
        ASSERT_TRUE(pServer->Register(WAVELIN_PATH));
        for (const char* key : {"JPEG EKG", "PDF EKG", "TXT EKG", "XML EKG"})
            ASSERT_TRUE(pServer->WriteSetting(key, "1"));
    }
    ASSERT_TRUE(m_pServer->Start());
    const std::string out = m_pServer->Device("frame-ecg --load 2 --count 4 --id KF");
    ASSERT_NE(out.find("\"stored\": 8"), std::string::npos) << out;
    ExpectRefused(*m_pOther, m_strShared);
    const std::size_t nBefore = FilesNamed("KF*_ekg.xml");
    m_pServer->Kill();
    EXPECT_LT(nBefore, 8u) << "the conversions were done before the kill";

    ASSERT_TRUE(m_pOther->Start());
    ASSERT_TRUE(RunUntil([&] { return FilesNamed("KF*_ekg.xml") == 8u; }, 300000))
        << FilesNamed("KF*_ekg.xml");
    CRecordList list;
    list.LoadRows(m_strShared);
    ASSERT_EQ(list.Rows().size(), 8u);
    for (const CRecordRow& row : list.Rows()) {
        const std::string strBase = row.m_strPath.substr(0, row.m_strPath.size() - 4);
        for (const char* ext : {"_ekg.jpg", "_ekg.pdf", "_ekg.txt", "_ekg.xml"})
            EXPECT_TRUE(WaitForFile(strBase + ext, 60)) << strBase + ext;
    }
    EXPECT_EQ(m_pOther->Stop(SIGTERM), 0);
}
