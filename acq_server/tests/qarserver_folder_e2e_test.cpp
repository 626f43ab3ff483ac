// Two real QarServer programs, each with its own profile, whose settings name one working
// folder (two users of one machine, two machines on one share): only one of them works
// there. The second is refused with the folder named and status 1 while the first answers
// its devices, however the folder is spelled and whatever the first one's umask; once the
// first is killed, the folder is free and the next server converts every record the killed
// one left. A lock file that cannot be had (a folder or a link in its place, another user's
// file it may not open) refuses the start too; one deleted or replaced while a server runs
// is made again within a retry period, and a server that finds another holder there ends,
// no record answered "taken" lost. A working folder that cannot be made, read or written
// refuses the start with the reason, and one that stops being writable is told once. A
// refused start leaves the running server's debug log, settings and lists as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "acq_server/list/recordlist.h"
#include "acq_server/list/recordlistfile.h"
#include "platform/folders.h"
#include "qarserverrun.h"
#include "qtenv.h"
#include "testsupport/smallfolder.h"
#include "testsupport/testsupport.h"

namespace {

using qare2e::CServer;
using qare2e::Exists;
using qare2e::WaitForFile;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// Another user of the machine, and the way a server runs as that user.
constexpr uid_t kOtherUser = 65534;
const QStringList kAsOtherUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
// A server whose user has the umask 077 (files made private).
const QStringList kUmask077 = {"sh", "-c", "umask 077; exec \"$0\" \"$@\""};
// Short enough to see a few retry periods, long enough that each costs little.
const QStringList kQuickRetry = {"--retry-ms", "300"};

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A file as it stands: its bytes, size and time.
std::string Stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing " + path;
    return ReadFile(path) + "|" + std::to_string(st.st_size) + "|" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The folders live in /tmp itself: the other user reaches them there, where the test's own
// TMPDIR may be private.
class QarServerFolderE2E : public qare2e::CServerTest {
protected:
    QarServerFolderE2E() : CServerTest("/tmp") {}
    void SetUp() override {
        CServerTest::SetUp();
        ::mkdir((m_other / "run").c_str(), 0700);
        m_pOther = std::make_unique<CServer>(m_other.Path());
        ASSERT_TRUE(m_pServer->WriteSetting("Working Folder", m_strShared));
        ASSERT_TRUE(m_pOther->WriteSetting("Working Folder", m_strShared));
    }

    // What the folder holds, each file with its size and time: what a refused server left.
    std::string Snapshot() { return Snapshot(m_strShared); }
    static std::string Snapshot(const std::string& strFolder) {
        return RunCommand("find " + ShellQuote(strFolder) + " -printf '%p %s %T@\\n' | sort");
    }
    std::string ListFile() const { return m_strShared + "/" + CRecordList::kFileName; }
    std::size_t FilesNamed(const std::string& strPattern) {
        return static_cast<std::size_t>(std::stoul(RunCommand(
            "find " + ShellQuote(m_strShared) + " -name " + ShellQuote(strPattern) + " | wc -l")));
    }
    std::string Lock() const { return m_strShared + "/.FQarServer.lock"; }
    // Refused: the folder and that another server uses it, status 1.
    void ExpectRefused(CServer& server, const std::string& strFolder) {
        ExpectRefusedWith(server, "Working folder " + strFolder + " is used by another Qar server");
    }
    // Refused with that text on standard error and status 1, never listening; the start
    // made no debug log of its own.
    void ExpectRefusedWith(CServer& server, const std::string& strText) {
        const bool bLog = Exists(server.Home() + "ekg_debug.txt");
        std::string err;
        EXPECT_EQ(server.RunToEnd({}, err), 1) << err;
        EXPECT_NE(err.find("QarServer: " + strText), std::string::npos) << err;
        EXPECT_EQ(err.find("listening"), std::string::npos) << err;
        EXPECT_EQ(Exists(server.Home() + "ekg_debug.txt"), bLog) << strText;
    }
    // The key of the list file's last entry.
    std::string LastKey() const {
        const std::string text = ReadFile(ListFile());
        const std::size_t nEq = text.rfind('=');
        if (nEq == std::string::npos)
            return {};
        const std::size_t nStart = text.rfind('\n', nEq);
        return text.substr(nStart == std::string::npos ? 0 : nStart + 1,
                           nEq - (nStart == std::string::npos ? 0 : nStart + 1));
    }
    // Both servers convert ECG records into XML.
    void ConvertToXml() {
        for (CServer* pServer : {m_pServer.get(), m_pOther.get()}) {
            ASSERT_TRUE(pServer->Register(WAVELIN_PATH));
            ASSERT_TRUE(pServer->WriteSetting("XML EKG", "1"));
        }
    }
    // Every record of the list has its XML output, each record listed once.
    bool AllConverted(std::size_t nRecords) {
        CRecordList list;
        list.LoadRows(m_strShared);
        return list.Rows().size() == nRecords && FilesNamed("*_ekg.xml") == nRecords;
    }
    // The other server runs as the other user, who owns its profile and may reach the test's
    // folders.
    void AsTheOtherUser() {
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
        int nStatus = -1;
        RunCommand("chown -R " + std::to_string(kOtherUser) + ":" + std::to_string(kOtherUser) +
                       " " + ShellQuote(m_other.Path()),
                   &nStatus);
        ASSERT_EQ(nStatus, 0);
        m_pOther->SetPrefix(kAsOtherUser);
    }

    testsupport::CTempDir m_other{"/tmp"};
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

// The first user's umask makes no private lock file: the second user is refused as
// "used by another Qar server", not let in unheld. A lock file left private by an earlier
// run is opened by its owner and made lockable again; while it stays private the second
// user is refused with the reason.
TEST_F(QarServerFolderE2E, ASecondUserIsRefusedWhateverTheFirstOnesUmask) {
    AsTheOtherUser();
    ASSERT_TRUE(platform::MakeDirs(m_strShared));
    ASSERT_EQ(::chmod(m_strShared.c_str(), 0777), 0);  // both users may write it
    m_pServer->SetPrefix(kUmask077);
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_EQ(Mode(Lock()), 0666u);
    const std::string before = Snapshot();
    ExpectRefused(*m_pOther, m_strShared);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_NE(m_pServer->Device("frame-ecg --id U1").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    CRecordList list;
    list.LoadRows(m_strShared);
    EXPECT_EQ(list.Rows().size(), 1u);

    ASSERT_EQ(::chmod(Lock().c_str(), 0600), 0);  // as an earlier run under umask 077 left it
    ExpectRefusedWith(*m_pOther, "Working folder " + m_strShared + " cannot be locked (" + Lock() +
                                     ": Permission denied); this one ends.");
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_EQ(Mode(Lock()), 0666u);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);

    // Alone, the second user takes the folder (what else the first user's umask made private
    // there is told as any file it cannot write).
    ASSERT_TRUE(m_pOther->Start());
    std::string err;
    EXPECT_EQ(m_pOther->Stop(SIGTERM, &err), 0) << err;
}

// Whatever stands in the lock file's place refuses the start with the reason, and nothing
// is made there or where a link points.
TEST_F(QarServerFolderE2E, ALockFileThatCannotBeHadRefusesTheStart) {
    ASSERT_TRUE(platform::MakeDirs(m_strShared));
    const std::string strOutside = m_dir / "outside.lock";
    const struct {
        const char* what;
        std::function<int()> make;
        const char* reason;
    } cases[] = {
        {"a folder", [&] { return ::mkdir(Lock().c_str(), 0755); }, "Is a directory"},
        {"a link", [&] { return ::symlink(strOutside.c_str(), Lock().c_str()); },
         "Too many levels of symbolic links"},
        {"a pipe", [&] { return ::mkfifo(Lock().c_str(), 0666); }, "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(), 0);
        const std::string before = Snapshot();
        ExpectRefusedWith(*m_pOther, "Working folder " + m_strShared + " cannot be locked (" +
                                         Lock() + ": " + c.reason + "); this one ends.");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(Exists(strOutside));
        ASSERT_EQ(::remove(Lock().c_str()), 0);
    }
}

// A lock file deleted under a running server is made again within one retry period: a
// second server started after that is refused, and the first lists every record.
TEST_F(QarServerFolderE2E, ALockFileDeletedIsMadeAgainWithinARetryPeriod) {
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    EXPECT_NE(m_pServer->Device("frame-ecg --id D1").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(::unlink(Lock().c_str()), 0);
    ASSERT_TRUE(WaitForFile(Lock(), 10));
    ExpectRefused(*m_pOther, m_strShared);
    EXPECT_NE(m_pServer->Device("frame-ecg --id D2").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_NE(m_pServer->DebugLog().find("Lock file made again: " + Lock()), std::string::npos);
    CRecordList list;
    list.LoadRows(m_strShared);
    EXPECT_EQ(list.Rows().size(), 2u);
}

// A folder in the lock file's place while a server runs: no second server gets in, the
// first tells once that it cannot lock the folder again, works on, and takes a lock file
// again once it can.
TEST_F(QarServerFolderE2E, ALockFileReplacedByAFolderKeepsOthersOutAndIsToldOnce) {
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    ASSERT_EQ(::unlink(Lock().c_str()), 0);
    ASSERT_EQ(::mkdir(Lock().c_str(), 0755), 0);
    const std::string strTold = "Working folder " + m_strShared + " cannot be locked (" + Lock() +
                                ": Is a directory); this one works on";
    EXPECT_TRUE(m_pServer->WaitForStderr(strTold, 10000)) << m_pServer->Stderr();
    ExpectRefusedWith(*m_pOther, "Working folder " + m_strShared + " cannot be locked (" + Lock() +
                                     ": Is a directory); this one ends.");
    EXPECT_NE(m_pServer->Device("frame-ecg --id F1").find("REPLY fc0600ef"), std::string::npos);
    RunFor(1000);  // a few periods more
    EXPECT_EQ(Count(m_pServer->Stderr(), strTold), 1u) << m_pServer->Stderr();
    ASSERT_EQ(::rmdir(Lock().c_str()), 0);
    ASSERT_TRUE(WaitForFile(Lock(), 10));
    ExpectRefused(*m_pOther, m_strShared);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    CRecordList list;
    list.LoadRows(m_strShared);
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.Rows()[0].m_strPath, m_strShared + "/F1_20260304050607.ekg");
}

// The lock file deleted and a second server started before the first looked again (the
// first stopped meanwhile): the first then finds the folder held, says so and ends with
// status 1, leaving what it still owes to the holder; the holder is killed with its
// conversions owed, and the next start converts every record either of them answered.
TEST_F(QarServerFolderE2E, AServerThatFindsAnotherHolderEndsAndNoRecordIsLost) {
    ConvertToXml();
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    std::string out = m_pServer->Device("frame-ecg --load 2 --count 8 --id HA");
    ASSERT_NE(out.find("\"stored\": 16"), std::string::npos) << out;
    ASSERT_EQ(::kill(m_pServer->Pid(), SIGSTOP), 0);
    ASSERT_EQ(::unlink(Lock().c_str()), 0);
    ASSERT_TRUE(m_pOther->Start(kQuickRetry));
    out = m_pOther->Device("frame-ecg --load 2 --count 8 --id HB");
    ASSERT_NE(out.find("\"stored\": 16"), std::string::npos) << out;
    ASSERT_EQ(::kill(m_pServer->Pid(), SIGCONT), 0);
    std::string err;
    EXPECT_EQ(m_pServer->WaitForEnd(20000, &err), 1) << err;
    EXPECT_NE(err.find("QarServer: Working folder " + m_strShared +
                       " is used by another Qar server; this one ends."),
              std::string::npos)
        << err;
    out = m_pOther->Device("frame-ecg --load 2 --count 8 --id HC");
    ASSERT_NE(out.find("\"stored\": 16"), std::string::npos) << out;
    m_pOther->Kill();

    ASSERT_TRUE(m_pServer->Start());
    EXPECT_TRUE(RunUntil([&] { return AllConverted(48); }, 300000)) << FilesNamed("*_ekg.xml");
    EXPECT_EQ(m_pServer->Stop(SIGTERM), 0);
}

// The second server, started on the deleted lock file while the first stood still, is
// killed with most of its records unconverted; the first takes the lock file again and
// converts them too before the records it takes next move its conversion mark past them.
TEST_F(QarServerFolderE2E, ALockFileTakenAgainAfterAnotherServerConvertsWhatThatOneLeft) {
    ConvertToXml();
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    std::string out = m_pServer->Device("frame-ecg --load 2 --count 4 --id RA");
    ASSERT_NE(out.find("\"stored\": 8"), std::string::npos) << out;
    // Its conversion mark names its last record: everything is done.
    std::string strKey;
    ASSERT_TRUE(RunUntil(
        [&] {
            return AllConverted(8) && CConversionMark::Read(m_strShared, strKey) &&
                   strKey == LastKey();
        },
        60000));
    ASSERT_EQ(::kill(m_pServer->Pid(), SIGSTOP), 0);
    ASSERT_EQ(::unlink(Lock().c_str()), 0);
    ASSERT_TRUE(m_pOther->Start());
    out = m_pOther->Device("frame-ecg --load 4 --count 10 --id RB");
    ASSERT_NE(out.find("\"stored\": 40"), std::string::npos) << out;
    m_pOther->Kill();
    const std::size_t nLeft = 48 - FilesNamed("*_ekg.xml");
    ASSERT_EQ(::kill(m_pServer->Pid(), SIGCONT), 0);
    out = m_pServer->Device("frame-ecg --load 2 --count 4 --id RC");
    ASSERT_NE(out.find("\"stored\": 8"), std::string::npos) << out;
    EXPECT_TRUE(RunUntil([&] { return AllConverted(56); }, 300000))
        << FilesNamed("*_ekg.xml") << " of 56, " << nLeft << " left by the killed server";
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_NE(m_pServer->DebugLog().find("Lock file replaced, taken again: " + Lock()),
              std::string::npos);
    EXPECT_GT(nLeft, 0u) << "the killed server had converted everything";
}

// A working folder that cannot be made, read or written ends the start with the folder and
// the reason, never "listening ... storing in" it, and nothing there changes; read-only for
// root (a read-only mount) or for another user (its modes) alike. Through a read-only view
// of a folder another server holds, the start is refused as that folder's.
TEST_F(QarServerFolderE2E, AWorkingFolderThatCannotServeEndsTheStartWithTheReason) {
    ASSERT_TRUE(testsupport::WriteFile(m_dir / "file", "not a folder"));
    ASSERT_TRUE(platform::MakeDirs(m_strShared));
    const std::string strLocked = m_dir / "locked";  // read-only, its lock file made before
    ASSERT_TRUE(testsupport::WriteFile(strLocked + "/.FQarServer.lock", ""));
    const std::string strClosed = m_dir / "closed";  // the other user may not write it
    ASSERT_TRUE(platform::MakeDirs(strClosed));
    ASSERT_EQ(::chmod(strClosed.c_str(), 0555), 0);
    testsupport::CReadOnlyView readOnly(m_strShared, m_strShared);
    ASSERT_EQ(readOnly.Error(), "");
    testsupport::CReadOnlyView readOnlyLocked(strLocked, strLocked);
    ASSERT_EQ(readOnlyLocked.Error(), "");
    const struct {
        std::string strFolder;
        const char* reason;
        bool bOtherUser;
    } cases[] = {
        {m_dir / "file", "cannot be made (Not a directory)", false},
        {m_dir / "file/under", "cannot be made (Not a directory)", false},
        {m_strShared, "cannot be written (Read-only file system)", false},
        {strLocked, "cannot be written (Read-only file system)", false},
        {strClosed, "cannot be written (Permission denied)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strFolder);
        if (c.bOtherUser)
            AsTheOtherUser();
        ASSERT_TRUE(m_pOther->WriteSetting("Working Folder", c.strFolder));
        const std::string before = Snapshot(m_dir.Path());
        ExpectRefusedWith(*m_pOther,
                          "Working folder " + c.strFolder + " " + c.reason + "; this one ends.");
        EXPECT_EQ(Snapshot(m_dir.Path()), before);
    }

    const std::string strWritable = m_dir / "writable", strView = m_dir / "view";
    ASSERT_TRUE(platform::MakeDirs(strWritable));
    ASSERT_TRUE(platform::MakeDirs(strView));
    ASSERT_TRUE(m_pServer->WriteSetting("Working Folder", strWritable));
    ASSERT_TRUE(m_pServer->Start());
    testsupport::CReadOnlyView view(strWritable, strView);
    ASSERT_EQ(view.Error(), "");
    m_pOther->SetPrefix({});
    ASSERT_TRUE(m_pOther->WriteSetting("Working Folder", strView));
    ExpectRefused(*m_pOther, strView);
    EXPECT_EQ(m_pServer->Stop(SIGTERM), 0);
}

// A working folder that stops being writable while the server runs: its records are
// refused, and the operator is told once, not at every record or period; once it can be
// written again, records are taken and listed as before.
TEST_F(QarServerFolderE2E, AWorkingFolderThatStopsBeingWritableIsToldOnce) {
    ASSERT_EQ(testsupport::OwnMountNamespace(), "");  // the server sees what is mounted later
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    EXPECT_NE(m_pServer->Device("frame-ecg --id W1").find("REPLY fc0600ef"), std::string::npos);
    const std::string strTold = "QarServer: Working folder " + m_strShared +
                                " cannot be written (Read-only file system); records are "
                                "refused until it can be.";
    {
        testsupport::CReadOnlyView readOnly(m_strShared, m_strShared);
        ASSERT_EQ(readOnly.Error(), "");
        EXPECT_NE(m_pServer->Device("frame-ecg --id W2").find("REPLY fc0700ef"), std::string::npos);
        EXPECT_TRUE(m_pServer->WaitForStderr(strTold, 10000)) << m_pServer->Stderr();
        EXPECT_NE(m_pServer->Device("frame-ecg --id W3").find("REPLY fc0700ef"), std::string::npos);
        RunFor(1000);  // a few periods more
        EXPECT_EQ(Count(m_pServer->Stderr(), strTold), 1u) << m_pServer->Stderr();
    }
    EXPECT_NE(m_pServer->Device("frame-ecg --id W4").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_NE(m_pServer->DebugLog().find("Working folder written again: " + m_strShared),
              std::string::npos);
    CRecordList list;
    list.LoadRows(m_strShared);
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0].m_strPath, m_strShared + "/W4_20260304050607.ekg");
}

// The same profile started again with another runtime folder (the single-instance lock
// does not see it) is refused by the folder's lock, and leaves the running server's debug
// log, settings, list file and conversion mark byte for byte, with their times.
TEST_F(QarServerFolderE2E, ARefusedStartLeavesTheRunningServersLogSettingsAndLists) {
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_NE(m_pServer->Device("frame-ecg --id L1").find("REPLY fc0600ef"), std::string::npos);
    std::string strKey;
    ASSERT_TRUE(RunUntil([&] {
        return CConversionMark::Read(m_strShared, strKey) && strKey.rfind("PATL1_", 0) == 0;
    }));
    const std::string strLog = m_pServer->Home() + "ekg_debug.txt";
    ASSERT_FALSE(ReadFile(strLog).empty());
    auto stamps = [&] {
        return Stamp(strLog) + Stamp(m_pServer->Profile()) + Stamp(ListFile()) +
               Stamp(CConversionMark::MarkPath(m_strShared)) + Snapshot();
    };
    const std::string before = stamps();
    CServer again(m_dir.Path());
    ::mkdir((m_dir / "run2").c_str(), 0700);
    again.SetRuntimeFolder(m_dir / "run2");
    ExpectRefusedWith(
        again, "Working folder " + m_strShared + " is used by another Qar server; this one ends.");
    EXPECT_EQ(stamps(), before);
    EXPECT_NE(m_pServer->Device("frame-ecg --id L2").find("REPLY fc0600ef"), std::string::npos);
    EXPECT_EQ(m_pServer->Stop(SIGTERM), 0);
}

// On a file system without locks the folder is used unheld, and the operator is told so
// once, at the start, not again at each retry period; records are taken as ever.
TEST_F(QarServerFolderE2E, AFolderWithoutLocksIsUsedUnheldAndToldOnce) {
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    m_pServer->SetVariable("LD_PRELOAD", NOLOCKS_PATH);
    m_pServer->SetVariable("NOLOCKS_NAME", "/.FQarServer.lock");
    // The stand-in comes before the sanitizer's runtime.
    m_pServer->SetVariable("ASAN_OPTIONS",
                           QString(pszAsan ? pszAsan : "") + ":verify_asan_link_order=0");
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    const std::string strTold = "Working folder " + m_strShared +
                                " cannot be locked (No locks available): its file system has "
                                "no locks, so it is used unheld.";
    EXPECT_TRUE(m_pServer->WaitForStderr("QarServer: " + strTold, 10000)) << m_pServer->Stderr();
    EXPECT_NE(m_pServer->Device("frame-ecg --id N1").find("REPLY fc0600ef"), std::string::npos);
    RunFor(1000);  // a few periods more
    EXPECT_EQ(Count(m_pServer->Stderr(), strTold), 1u) << m_pServer->Stderr();
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_EQ(Count(m_pServer->DebugLog(), strTold), 1u);
    CRecordList list;
    list.LoadRows(m_strShared);
    EXPECT_EQ(list.Rows().size(), 1u);
}
