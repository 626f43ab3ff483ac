// libWavelin.so opened by ProgID from a registry of the test's own, as the hosts open it,
// and called by dispatch identifier: what a host gets when it draws, exports or prints with
// no record loaded, and what EKGSetTime takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ecg_control/ekgfile.h"
#include "ecg_control/wavelin_dispids.h"
#include "platform/dispatch.h"
#include "synthrecord.h"
#include "testsupport/qtapp.h"
#include "testsupport/testsupport.h"

namespace platform {
// Failures name the answer as a host sees it, not the object's bytes.
void PrintTo(const Variant& v, std::ostream* pOut) {
    *pOut << v.Display();
}
}  // namespace platform

using platform::DISPID;
using platform::Variant;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using namespace wavelin;

namespace {

::testing::Environment* const kApp =
    ::testing::AddGlobalTestEnvironment(new testsupport::CWidgetAppEnvironment);

// What the library writes to the Qt message log while a test runs.
class CQtLogCapture {
public:
    CQtLogCapture() {
        s_pActive = this;
        m_previous = qInstallMessageHandler(&CQtLogCapture::Handler);
    }
    ~CQtLogCapture() {
        qInstallMessageHandler(m_previous);
        s_pActive = nullptr;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    static void Handler(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
        if (CQtLogCapture* p = s_pActive) {
            std::lock_guard<std::mutex> lock(p->m_mutex);
            p->m_lines.push_back(std::string(ctx.category ? ctx.category : "") + ": " +
                                 msg.toStdString());
        }
    }
    static inline CQtLogCapture* s_pActive = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The operator's answer to any print preview that opens: Print.
class CPressPrintOnPreview {
public:
    CPressPrintOnPreview() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* pModal = QApplication::activeModalWidget()) {
                if (auto* pPrint = pModal->findChild<QPushButton*>("PrintButton")) {
                    ++m_nShown;
                    pPrint->click();
                }
            }
        });
        m_timer.start(20);
    }
    int Shown() const { return m_nShown; }

private:
    QTimer m_timer;
    int m_nShown = 0;
};

struct OutputCase {
    const char* name;
    DISPID id;
    const char* file;  // the output file, the first argument; nullptr: none
    std::vector<Variant> args;
    Variant loaded;    // the answer with a record loaded
    Variant noRecord;  // the answer without one
};

class WavelinLoaded : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ControlRegistration reg{kProgId, kClsid, WAVELIN_PATH};
        ASSERT_TRUE(platform::RegisterControl(reg));
        std::string err;
        m_pParent = std::make_unique<QWidget>();
        m_pParent->resize(1000, 700);
        m_pCtrl = platform::CreateControl(kProgId, m_pParent.get(), &err);
        ASSERT_NE(m_pCtrl, nullptr) << err;

        CSynthRecord rec;
        MakeSynthRecord(rec);
        rec.info.SetPatientInfo(0, "ID-4711");
        ASSERT_TRUE(WriteEkgFile(m_dir / "good.ekg", &rec.wave, &rec.info, &rec.morph));
        // What a cart or a broken copy may leave: five bytes that are no record.
        ASSERT_TRUE(testsupport::WriteFile(m_dir / "junk.ekg", "junk!"));
    }
    void TearDown() override {
        m_pCtrl.reset();
        m_pParent.reset();
    }

    Variant Call(DISPID id, const std::vector<Variant>& args = {}) {
        Variant result;
        EXPECT_EQ(m_pCtrl->Invoke(id, args, &result), platform::DISP_OK) << "dispid " << id;
        return result;
    }
    // One case's call, its output file in the test's folder; the operator presses Print
    // in any preview that opens, counted in *pnPreviews.
    Variant CallOutput(const OutputCase& c, int* pnPreviews) {
        std::vector<Variant> args = c.args;
        if (c.file)
            args.insert(args.begin(), Variant(m_dir / c.file));
        CPressPrintOnPreview operatorAnswers;
        const Variant result = Call(c.id, args);
        *pnPreviews = operatorAnswers.Shown();
        return result;
    }
    // The files of the test's folder other than the two records, the registry and what
    // the control library keeps for its user.
    std::string Outputs() {
        return RunCommand("cd " + ShellQuote(m_dir.Path()) +
                          " && find . -type f ! -name good.ekg ! -name junk.ekg"
                          " ! -path './cfg/*' | sort");
    }

    testsupport::CTempDir m_dir;
    testsupport::CEnvScope m_config{"XDG_CONFIG_HOME", (m_dir / "cfg").c_str()};
    std::unique_ptr<QWidget> m_pParent;
    std::unique_ptr<platform::CDispatchControl> m_pCtrl;
};

const std::vector<OutputCase>& OutputCases() {
    const Variant yes = Variant::FromBool(true), no = Variant::FromBool(false);
    static const std::vector<OutputCase> cases = {
        {"EKGMakeImage",
         DISPID_EKGMakeImage,
         "o.jpg",
         {short(1), short(3), short(1), short(800), short(1)},
         yes,
         no},
        {"EKGMakeImageBMP",
         DISPID_EKGMakeImageBMP,
         "o.bmp",
         {short(1), short(3), short(1), short(800), short(0)},
         yes,
         no},
        {"EKGMakePDF",
         DISPID_EKGMakePDF,
         "o.pdf",
         {short(1), short(3), short(1), short(0)},
         yes,
         no},
        {"EKGMakeXML", DISPID_EKGMakeXML, "o.xml", {}, yes, no},
        {"EKGSaveFile", DISPID_EKGSaveFile, "o.ekg", {}, yes, no},
        // No such queue: 3 with a record, 2 (no record) before the queue is looked at.
        {"EKGPrint",
         DISPID_EKGPrint,
         nullptr,
         {"Wavelin_no_such_queue", short(3), short(1), short(1)},
         Variant(short(3)),
         Variant(short(2))},
        // 1: the operator pressed Print; 2: the host is told not to print.
        {"EKGPrintPreview",
         DISPID_EKGPrintPreview,
         nullptr,
         {short(3), short(1), short(1)},
         Variant(short(1)),
         Variant(short(2))},
    };
    return cases;
}

// Every method that draws, exports or prints the shown record, after an open that failed:
// on a new control, and after a good record was open (the failed open empties the view, so
// the old record is not taken for the new one). Each answers its failure and writes nothing.
TEST_F(WavelinLoaded, NoRecordIsDrawnExportedOrPrintedAfterAFailedOpen) {
    for (const bool bOpenedBefore : {false, true}) {
        SCOPED_TRACE(bOpenedBefore ? "after a good record" : "on a new control");
        if (bOpenedBefore) {
            ASSERT_EQ(Call(DISPID_EKGOpenFile, {m_dir / "good.ekg"}), Variant::FromBool(true));
            // The same calls with the record loaded: the cases are calls that work.
            for (const OutputCase& c : OutputCases()) {
                SCOPED_TRACE(c.name);
                int nPreviews = 0;
                EXPECT_EQ(CallOutput(c, &nPreviews), c.loaded);
                if (c.file) {
                    EXPECT_TRUE(testsupport::Exists(m_dir / c.file));
                    std::remove((m_dir / c.file).c_str());
                }
            }
        }
        ASSERT_EQ(Call(DISPID_EKGOpenFile, {m_dir / "junk.ekg"}), Variant::FromBool(false));
        EXPECT_EQ(Call(DISPID_EKGGetMode), Variant(short(0)));
        EXPECT_EQ(Call(DISPID_EKGGetPatientInfo, {short(0)}), Variant(""));
        for (const OutputCase& c : OutputCases()) {
            SCOPED_TRACE(c.name);
            int nPreviews = 0;
            EXPECT_EQ(CallOutput(c, &nPreviews), c.noRecord);
            EXPECT_EQ(nPreviews, 0) << "a preview of no record was shown";
        }
        EXPECT_EQ(Outputs(), "");
    }
}

// The record's date and time as its XML export states them: StudyInfo's date and time and
// RecordInfo's acquisition date and time, read by xmllint.
std::string XmlTime(const std::string& strXml) {
    int st = -1;
    const std::string out = RunCommand(
        "xmllint --xpath \"concat(/Tessaro/StudyInfo/Date, ' ', /Tessaro/StudyInfo/Time, ' ',"
        " /Tessaro/StudyInfo/RecordInfo/AcqDate, ' ', /Tessaro/StudyInfo/RecordInfo/AcqTime)\" " +
            ShellQuote(strXml) + " 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    return out.substr(0, out.find_last_not_of('\n') + 1);
}

// EKGSetTime takes a date the calendar has (leap years by the Gregorian rule) in the years
// the record file can hold (0000 to 9999) and a time of day to the minute; anything else
// leaves the record's time as it was and is logged.
TEST_F(WavelinLoaded, SetTimeTakesOnlyARealDateAndTime) {
    struct Case {
        short y, mo, d, h, mi;
        const char* expected;  // nullptr: refused, the time stays 2023-07-04 18:05
    };
    const Case cases[] = {
        {0, 13, 40, 25, 61, nullptr},
        {2023, 0, 1, 0, 0, nullptr},
        {2023, 13, 1, 0, 0, nullptr},
        {2023, 1, 0, 0, 0, nullptr},
        {2023, 1, 32, 0, 0, nullptr},
        {2023, 4, 31, 0, 0, nullptr},
        {2023, 2, 29, 0, 0, nullptr},
        {1900, 2, 29, 0, 0, nullptr},
        {2024, 2, 30, 0, 0, nullptr},
        {2023, 1, 1, 24, 0, nullptr},
        {2023, 1, 1, -1, 0, nullptr},
        {2023, 1, 1, 0, 60, nullptr},
        {2023, 1, 1, 0, -1, nullptr},
        {-1, 1, 1, 0, 0, nullptr},
        {10000, 1, 1, 0, 0, nullptr},
        {2024, 2, 29, 23, 59, "2024-02-29 23:59:00 2024-02-29 23:59:00"},
        {2000, 2, 29, 0, 0, "2000-02-29 00:00:00 2000-02-29 00:00:00"},
        {2023, 12, 31, 12, 30, "2023-12-31 12:30:00 2023-12-31 12:30:00"},
        {9999, 4, 30, 0, 0, "9999-04-30 00:00:00 9999-04-30 00:00:00"},
    };
    ASSERT_EQ(Call(DISPID_EKGOpenFile, {m_dir / "good.ekg"}), Variant::FromBool(true));
    CQtLogCapture log;
    for (const Case& c : cases) {
        const std::string strCall = "EKGSetTime(" + std::to_string(c.y) + ", " +
                                    std::to_string(c.mo) + ", " + std::to_string(c.d) + ", " +
                                    std::to_string(c.h) + ", " + std::to_string(c.mi) + ")";
        SCOPED_TRACE(strCall);
        Call(DISPID_EKGSetTime, {short(2023), short(7), short(4), short(18), short(5)});
        log.Clear();
        EXPECT_EQ(Call(DISPID_EKGSetTime, {c.y, c.mo, c.d, c.h, c.mi}), Variant());
        ASSERT_EQ(Call(DISPID_EKGMakeXML, {m_dir / "t.xml"}), Variant::FromBool(true));
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines()) {
            if (line.find("EKGSetTime") != std::string::npos)
                lines.push_back(line);
        }
        if (c.expected) {
            EXPECT_EQ(XmlTime(m_dir / "t.xml"), c.expected);
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            EXPECT_EQ(XmlTime(m_dir / "t.xml"), "2023-07-04 18:05:00 2023-07-04 18:05:00");
            EXPECT_EQ(lines.size(), 1u);
            EXPECT_NE(lines.empty() ? std::string::npos : lines[0].find(strCall),
                      std::string::npos);
        }
    }
}

}  // namespace
