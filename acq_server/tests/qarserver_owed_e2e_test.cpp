// What the real QarServer program owes a record it could not finish: a packet file that is
// not the size its device announced is refused and leaves nothing; a picture that found no
// room on a full disk is made once room returns (the other outputs are not made again); a
// record taken while the list file cannot be written is told to the operator, and listed
// and converted once it can be; a failed spirometry conversion is logged; owed work read
// back from the working folder never opens or writes anything outside it, and its markers
// go once it is done, whatever their names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "acq_server/list/owedrecords.h"
#include "acq_server/list/recordlist.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "qarserverrun.h"
#include "qtenv.h"
#include "testsupport/smallfolder.h"
#include "testsupport/testsupport.h"

namespace {

using qare2e::Count;
using qare2e::Exists;
using qare2e::kQuickRetry;
using qare2e::WaitForFile;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// Room for a few pictures once the filler is gone.
constexpr std::size_t kSmallDisk = 4 * 1024 * 1024;

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class QarServerOwedE2E : public qare2e::CServerTest {
protected:
    std::string Data() const { return m_pServer->Data(); }
    std::string ListFile() const { return Data() + CRecordList::kFileName; }

    std::string Find(const std::string& strPattern) {
        return RunCommand("find " + ShellQuote(Data()) + " -name " + ShellQuote(strPattern));
    }

    // Folder type 2 with the "JPEG" folder on a small disk that is full (mounted there: a
    // link would not be followed).
    void JpegFolderOn(testsupport::CSmallFolder& disk) {
        ASSERT_EQ(disk.Error(), "");
        WriteSetting("FOLDER TYPE", "2");
        ASSERT_TRUE(platform::MakeDirs(Data() + "JPEG/"));
        ASSERT_TRUE(disk.BindAt(Data() + "JPEG"));
        ASSERT_TRUE(disk.Fill("filler"));
    }
    // The list file cannot be written: a folder stands under its name.
    void ListFileUnwritable() { ASSERT_TRUE(platform::MakeDirs(ListFile() + "/")); }
    void ListFileWritableAgain() { ASSERT_EQ(::rmdir(ListFile().c_str()), 0); }

    // The outputs of one record (folder type 2) by kind, with the inode each has once made.
    struct COutputs {
        std::map<std::string, std::string> paths;  // "JPEG" -> path
        std::map<std::string, ino_t> made;
    };
    COutputs EcgOutputs(const std::string& strName) {
        COutputs o;
        for (const auto& [kind, ext] : {std::pair{"JPEG", "_ekg.jpg"},
                                        {"PDF", "_ekg.pdf"},
                                        {"TEXT", "_ekg.txt"},
                                        {"XML", "_ekg.xml"}})
            o.paths[kind] = Data() + kind + "/" + strName + ext;
        return o;
    }
    COutputs SpiroOutputs(const std::string& strName, const std::string& strExt) {
        COutputs o;
        for (const auto& [kind, ext] :
             {std::pair{"JPEG", ".jpg"}, {"PDF", ".pdf"}, {"TEXT", ".txt"}})
            o.paths[kind] = Data() + kind + "/" + strName + "_" + strExt + ext;
        return o;
    }
    // Waits for every output but the picture, and notes each one's inode.
    void WaitForAllButThePicture(COutputs& o) {
        for (const auto& [kind, path] : o.paths) {
            if (kind == "JPEG")
                continue;
            ASSERT_TRUE(WaitForFile(path, 120)) << path;
            o.made[kind] = Inode(path);
        }
    }
    // The picture came and is one; every other output is the one first made.
    void ExpectPictureAndTheOthersMadeOnce(const COutputs& o) {
        ASSERT_TRUE(WaitForFile(o.paths.at("JPEG"), 60)) << o.paths.at("JPEG");
        EXPECT_EQ(RunCommand("identify -format '%m' " + ShellQuote(o.paths.at("JPEG"))), "JPEG");
        for (const auto& [kind, ino] : o.made)
            EXPECT_EQ(Inode(o.paths.at(kind)), ino) << kind << " made again";
    }

    void PicturesOnAFullDisk(bool bRestart);
    void RecordsWhileTheListIsUnwritable(bool bRestart);
};

}  // namespace

// START, FILE announcing one size, data of another, FINISH: refused, and nothing of it is
// kept, listed or left hidden; the device sends it again whole and it is taken.
TEST_F(QarServerOwedE2E, APacketFileOfAnotherSizeThanAnnouncedIsRefusedAndLeavesNothing) {
    const std::string file = m_dir / "ten.bin";
    ASSERT_TRUE(testsupport::WriteFile(file, "0123456789"));
    ASSERT_TRUE(m_pServer->Start());
    const std::string send =
        "packet-files --send " + ShellQuote(file) + " --as P5_20260102030405.EKG";
    for (const char* announced : {"5000", "5", "0"}) {
        SCOPED_TRACE(announced);
        const std::string out = m_pServer->Device(send + " --announce " + announced);
        EXPECT_NE(out.find("REPLY fc0700ef"), std::string::npos) << out;
        EXPECT_EQ(out.find("REPLY fc06"), std::string::npos) << out;
        EXPECT_EQ(Find("*P5_*"), "");
        EXPECT_EQ(ReadFile(ListFile()).find("P5_"), std::string::npos) << ReadFile(ListFile());
    }
    EXPECT_NE(m_pServer->Device(send).find("REPLY fc0600ef"), std::string::npos);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    const std::string path = Data() + "P5_20260102030405.EKG";
    EXPECT_EQ(ReadFile(path), "0123456789");
    EXPECT_EQ(Find("*P5_*"), path + "\n");
    EXPECT_EQ(RowsOf(path), 1u);
}

// The "JPEG" folder on a full disk: an ECG record and a spirometry test get their PDF, text
// report (and XML) at once and the failed pictures are logged; once room returns, while the
// program runs or by its next start, the pictures are made and nothing else again.
void QarServerOwedE2E::PicturesOnAFullDisk(bool bRestart) {
    testsupport::CSmallFolder disk(kSmallDisk);
    JpegFolderOn(disk);
    Register(WAVELIN_PATH);
    Register(FLOWLIN_PATH);
    for (const char* key :
         {"JPEG EKG", "PDF EKG", "TXT EKG", "XML EKG", "JPEG SPR", "PDF SPR", "TXT SPR"})
        WriteSetting(key, "1");
    ASSERT_TRUE(m_pServer->Start(bRestart ? QStringList() : kQuickRetry));
    EXPECT_NE(m_pServer->Device("frame-ecg --id E6").find("REPLY fc0600ef"), std::string::npos);
    EXPECT_NE(m_pServer->Device("frame-fvc --id S6").find("REPLY fc0600ef"), std::string::npos);
    COutputs ecg = EcgOutputs("E6_20260304050607");
    COutputs spiro = SpiroOutputs("S6_20260304050607", "fvc");
    WaitForAllButThePicture(ecg);
    WaitForAllButThePicture(spiro);
    const std::string ecgFailed =
        "\nCMainFrame::MakeFile EKGMakeImage FAIL (" + ecg.paths["JPEG"] + ")\n";
    const std::string spiroFailed =
        "\nCMainFrame::MakeSpiroFile SaveJPEG FAIL (" + spiro.paths["JPEG"] + ")\n";
    EXPECT_TRUE(RunUntil(
        [&] {
            const std::string log = m_pServer->DebugLog();
            return log.find(ecgFailed) != std::string::npos &&
                   log.find(spiroFailed) != std::string::npos;
        },
        30000))
        << m_pServer->DebugLog();
    EXPECT_FALSE(Exists(ecg.paths["JPEG"]));
    EXPECT_FALSE(Exists(spiro.paths["JPEG"]));

    if (bRestart) {
        ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    }
    ASSERT_EQ(std::remove((disk.Path() + "filler").c_str()), 0);
    if (bRestart) {
        // The default retry period is far longer than this test.
        ASSERT_TRUE(m_pServer->Start());
    }
    ExpectPictureAndTheOthersMadeOnce(ecg);
    ExpectPictureAndTheOthersMadeOnce(spiro);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);

    // Nothing is owed any more: the next start makes nothing.
    const ino_t picture = Inode(ecg.paths["JPEG"]);
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    RunFor(1500);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_EQ(m_pServer->DebugLog().find("EKGOpenFile"), std::string::npos)
        << m_pServer->DebugLog();
    EXPECT_EQ(Inode(ecg.paths["JPEG"]), picture);
    EXPECT_EQ(RowsOf(Data() + "EKG/E6_20260304050607.ekg"), 1u);
    EXPECT_EQ(RowsOf(Data() + "SPIRO/S6_20260304050607.fvc"), 1u);
}

TEST_F(QarServerOwedE2E, PicturesThatFoundNoRoomAreMadeWhenRoomReturns) {
    PicturesOnAFullDisk(false);
}

TEST_F(QarServerOwedE2E, PicturesThatFoundNoRoomAreMadeAtTheNextStart) {
    PicturesOnAFullDisk(true);
}

// A spirometry test the control cannot open is logged as an ECG record is.
TEST_F(QarServerOwedE2E, ASpirometryTestTheControlCannotOpenIsLogged) {
    Register(FLOWLIN_PATH);
    WriteSetting("JPEG SPR", "1");
    const std::string file = m_dir / "junk.fvc";
    ASSERT_TRUE(testsupport::WriteFile(file, "0123456789"));
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_NE(
        m_pServer->Device("packet-files --send " + ShellQuote(file) + " --as J8_20260102030405.fvc")
            .find("REPLY fc0600ef"),
        std::string::npos);
    const std::string failed =
        "\nCMainFrame::MakeSpiroFile FAIL - m_Flowlin.Open(" + Data() + "J8_20260102030405.fvc)\n";
    EXPECT_TRUE(
        RunUntil([&] { return m_pServer->DebugLog().find(failed) != std::string::npos; }, 30000))
        << m_pServer->DebugLog();
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_EQ(RowsOf(Data() + "J8_20260102030405.fvc"), 1u);
}

// "FQarServer.ini" cannot be written (a folder stands under its name): the carts are
// answered, the operator is told once which file and why, and once it can be written (while
// the program runs, or by its next start) every record is listed once and converted.
void QarServerOwedE2E::RecordsWhileTheListIsUnwritable(bool bRestart) {
    Register(WAVELIN_PATH);
    WriteSetting("XML EKG", "1");
    ListFileUnwritable();
    ASSERT_TRUE(m_pServer->Start(bRestart ? QStringList() : kQuickRetry));
    EXPECT_NE(m_pServer->Device("frame-ecg --id L7").find("REPLY fc0600ef"), std::string::npos);
    m_pServer->Device("legacy-ecg --id L8");  // a legacy cart waits for no answer
    const std::string records[] = {Data() + "L7_20260304050607.ekg",
                                   Data() + "L8_202603040506.ekg"};
    for (const std::string& record : records)
        ASSERT_TRUE(WaitForFile(record, 20)) << record;
    const std::string told = "List file cannot be written: " + ListFile() + " (Is a directory)";
    EXPECT_TRUE(m_pServer->WaitForStderr(told, 20000)) << m_pServer->Stderr();
    RunFor(500);
    EXPECT_EQ(Count(m_pServer->Stderr(), ListFile()), 1u) << m_pServer->Stderr();

    if (bRestart) {
        ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    }
    ListFileWritableAgain();
    if (bRestart) {
        ASSERT_TRUE(m_pServer->Start());
    }
    for (const std::string& record : records) {
        const std::string xml = record.substr(0, record.size() - 4) + "_ekg.xml";
        EXPECT_TRUE(WaitForFile(xml, 60)) << xml;
    }
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    for (const std::string& record : records)
        EXPECT_EQ(RowsOf(record), 1u) << record;
    EXPECT_EQ(Rows().size(), 2u);

    // Nothing is owed any more: the next start lists and converts nothing again.
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    RunFor(1500);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_EQ(m_pServer->DebugLog().find("EKGOpenFile"), std::string::npos)
        << m_pServer->DebugLog();
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(QarServerOwedE2E, RecordsTakenWhileTheListCannotBeWrittenAreListedOnceItCan) {
    RecordsWhileTheListIsUnwritable(false);
}

TEST_F(QarServerOwedE2E, RecordsTakenWhileTheListCannotBeWrittenAreListedAtTheNextStart) {
    RecordsWhileTheListIsUnwritable(true);
}

// A record sent while the "JPEG" folder's disk is full and the list file cannot be written:
// answered; after a restart with the list writable it is listed and gets every output but
// its picture; once room returns the picture too, and each output was made once.
TEST_F(QarServerOwedE2E, ARecordSentInTheMiddleOfBothFaultsEndsListedOnceWithEveryOutput) {
    testsupport::CSmallFolder disk(kSmallDisk);
    JpegFolderOn(disk);
    Register(WAVELIN_PATH);
    for (const char* key : {"JPEG EKG", "PDF EKG", "TXT EKG", "XML EKG"})
        WriteSetting(key, "1");
    ListFileUnwritable();
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    EXPECT_NE(m_pServer->Device("frame-ecg --id B9").find("REPLY fc0600ef"), std::string::npos);
    EXPECT_TRUE(m_pServer->WaitForStderr(ListFile(), 20000)) << m_pServer->Stderr();
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);

    ListFileWritableAgain();
    ASSERT_TRUE(m_pServer->Start(kQuickRetry));
    COutputs ecg = EcgOutputs("B9_20260304050607");
    WaitForAllButThePicture(ecg);
    EXPECT_FALSE(Exists(ecg.paths["JPEG"]));
    ASSERT_EQ(std::remove((disk.Path() + "filler").c_str()), 0);
    ExpectPictureAndTheOthersMadeOnce(ecg);
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    EXPECT_EQ(RowsOf(Data() + "EKG/B9_20260304050607.ekg"), 1u);
    EXPECT_EQ(Rows().size(), 1u);
    int nStatus = -1;
    RunCommand("qpdf --check " + ShellQuote(ecg.paths["PDF"]) + " >/dev/null 2>&1", &nStatus);
    EXPECT_EQ(nStatus, 0);
    RunCommand("xmllint --noout " + ShellQuote(ecg.paths["XML"]) + " 2>&1", &nStatus);
    EXPECT_EQ(nStatus, 0);
}

// Owed work read back at a start that names a record outside the working folder (a marker
// of either step, an entry of the list behind the conversion mark; absolute, through "..",
// or relative to the program's current folder) opens nothing and writes nothing there: each
// is logged once and its marker removed. Markers named unlike their records are worked and
// removed all the same. The next start finds nothing owed.
TEST_F(QarServerOwedE2E, OwedWorkOutsideTheWorkingFolderIsDroppedAndEveryMarkerGoes) {
    Register(WAVELIN_PATH);
    for (const char* key : {"JPEG EKG", "PDF EKG", "TXT EKG", "XML EKG"})
        WriteSetting(key, "1");
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_NE(m_pServer->Device("frame-ecg --id IN").find("REPLY fc0600ef"), std::string::npos);
    const std::string record = Data() + "IN_20260304050607.ekg";
    ASSERT_TRUE(WaitForFile(Data() + "IN_20260304050607_ekg.xml", 120));
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    const std::string strRecord = ReadFile(record);

    // Real records outside, each where one piece of owed work points.
    const std::string outside = m_dir / "outside/", current = m_dir / "current/";
    const std::string folder = Data().substr(0, Data().size() - 1);  // as the settings hold it
    const struct {
        const char* pszStep;  // "convert", "list" or "entry"
        std::string path, file;
    } cases[] = {
        {"convert", outside + "C1.ekg", outside + "C1.ekg"},
        {"convert", Data() + "../../../../outside/C2.ekg", outside + "C2.ekg"},
        {"convert", "C3.ekg", current + "C3.ekg"},
        {"list", outside + "L1.ekg", outside + "L1.ekg"},
        {"list", "L2.ekg", current + "L2.ekg"},
        {"entry", outside + "E1.ekg", outside + "E1.ekg"},
        {"entry", "E2.ekg", current + "E2.ekg"},
    };
    const COwedRecords markers(folder);
    auto marker = [&](const std::string& name, const std::string& path) {
        ASSERT_TRUE(testsupport::WriteFile(
            markers.Folder() + "/" + name,
            "KIND=1\nID=X\nTIME=" + std::to_string(std::time(nullptr)) + "\nPATH=" + path + "\n"));
    };
    std::vector<std::string> entries = platform::GetProfileSection(ListFile(), "DATA_LIST");
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::WriteFile(c.file, strRecord)) << c.file;
        const std::string strName = "O" + std::to_string(++n);
        if (std::string(c.pszStep) == "entry")
            entries.push_back("PAT" + strName + "_" + qare2e::Today() + "0000=" + strName + " " +
                              qare2e::Today() + "0000 " + c.path);
        else
            marker(strName + "." + c.pszStep, c.path);
    }
    ASSERT_TRUE(platform::WriteProfileSection(ListFile(), "DATA_LIST", entries));
    // Inside records whose markers bear other names than the server gives them.
    for (const char* step : {"convert", "list"}) {
        const std::string path = Data() + "R_" + step + ".ekg";
        ASSERT_TRUE(testsupport::WriteFile(path, strRecord));
        marker(std::string("renamed.") + step, path);
    }

    m_pServer->SetCurrentFolder(current);
    ASSERT_TRUE(m_pServer->Start());
    for (const char* step : {"convert", "list"})
        EXPECT_TRUE(WaitForFile(Data() + "R_" + step + "_ekg.xml", 120)) << step;
    std::string log;
    EXPECT_TRUE(RunUntil(
        [&] {
            log = m_pServer->DebugLog();
            return Count(log, "outside the working folder") == std::size(cases);
        },
        30000))
        << log;
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    log = m_pServer->DebugLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const char* pszWhat = std::string(c.pszStep) == "list" ? "Not listed" : "Not converted";
        EXPECT_EQ(Count(log, std::string(pszWhat) + ", outside the working folder " + folder +
                                 ": " + c.path + "\n"),
                  1u)
            << log;
        EXPECT_EQ(RowsOf(c.path), std::string(c.pszStep) == "entry" ? 1u : 0u);
    }
    // Opened only inside; outside, nothing but the records themselves.
    const std::string opened = "EKGOpenFile(";
    for (std::size_t at = log.find(opened); at != std::string::npos; at = log.find(opened, at + 1))
        EXPECT_EQ(log.compare(at + opened.size(), Data().size(), Data()), 0) << log.substr(at, 200);
    EXPECT_EQ(RunCommand("cd " + ShellQuote(m_dir.Path()) +
                         " && find outside current -type f | sort | tr '\\n' ' '"),
              "current/C3.ekg current/E2.ekg current/L2.ekg outside/C1.ekg outside/C2.ekg "
              "outside/E1.ekg outside/L1.ekg ");
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(markers.Folder())), "");
    EXPECT_EQ(RowsOf(Data() + "R_list.ekg"), 1u);

    // Nothing is owed any more: the next start opens only the record a device sends it (owed
    // entries of the list would have gone before it) and logs nothing of the rest.
    ASSERT_TRUE(m_pServer->Start());
    EXPECT_NE(m_pServer->Device("frame-ecg --id NEXT").find("REPLY fc0600ef"), std::string::npos);
    ASSERT_TRUE(WaitForFile(Data() + "NEXT_20260304050607_ekg.xml", 120));
    ASSERT_EQ(m_pServer->Stop(SIGTERM), 0);
    log = m_pServer->DebugLog();
    EXPECT_EQ(Count(log, opened), 1u) << log;
    EXPECT_NE(log.find(opened + Data() + "NEXT_20260304050607.ekg)"), std::string::npos) << log;
    EXPECT_EQ(log.find("outside the working folder"), std::string::npos) << log;
}
