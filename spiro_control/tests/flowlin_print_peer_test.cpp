// Printing through a private cupsd with a PDF queue and a refusing queue: the printed PDF is
// judged by pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include "spiro_control/flowlinctrl.h"
#include "spirofixtures.h"
#include "testsupport/cupspeer.h"
#include "testsupport/testsupport.h"

using platform::DISP_OK;
using platform::Variant;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

class FlowlinPrint : public ::testing::Test {
protected:
    // Each test starts with two queues, SpiroPdf (the default, which produces PDF output) and
    // Refuser (which rejects jobs), and a control with a test already open. Any setup failure is
    // fatal, so the test body is skipped.
    void SetUp() override {
        ASSERT_TRUE(m_cups.Start()) << m_cups.Error();
        ASSERT_TRUE(m_cups.AddPdfQueue("SpiroPdf")) << m_cups.Error();
        ASSERT_TRUE(m_cups.AddRejectingQueue("Refuser")) << m_cups.Error();
        ASSERT_TRUE(m_cups.SetDefault("SpiroPdf")) << m_cups.Error();
        m_host.resize(640, 480);
        m_pCtrl = std::make_unique<CFlowlinCtrl>(&m_host);
        Variant r;
        // Open takes a path and a short. The type 1, format 2 fixture must answer 1 here, because
        // every test below prints this loaded test.
        ASSERT_EQ(m_pCtrl->InvokeByName(
                      "Open", {Variant(spirotest::RandomFixture(1, 2)), Variant(short(0))}, &r),
                  DISP_OK);
        ASSERT_EQ(r, Variant(short(1)));
    }
    // Releases the control inside the test run, before the fixture's members (the host widget and
    // the print server) are destroyed.
    void TearDown() override { m_pCtrl.reset(); }

    // Any dispatch failure is only a non-fatal expectation, so the test goes on and reads whatever
    // short r then holds.
    short Call(const char* szName, const std::vector<Variant>& args) {
        Variant r;
        EXPECT_EQ(m_pCtrl->InvokeByName(szName, args, &r), DISP_OK);
        return r.AsShort();
    }
    // pdfinfo's pages and title, and the text of the printed PDF.
    static void Judge(const std::string& pdf, int nPages) {
        // An empty path means there is no printed file to judge. Because this is an ASSERT, Judge
        // returns here and runs neither command.
        ASSERT_FALSE(pdf.empty());
        const std::string info = RunCommand("pdfinfo " + ShellQuote(pdf));
        // pdfinfo pads its "Pages:" label to a fixed column, so the search includes that spacing
        // and the newline. Without the newline, 2 would also match 20.
        EXPECT_NE(info.find("Pages:           " + std::to_string(nPages) + "\n"), std::string::npos)
            << info;
        // The document title the job carries; the control test sees the same "SpiroPrint" as the
        // title passed to the job's Begin.
        EXPECT_NE(info.find("SpiroPrint"), std::string::npos) << info;
        const std::string text = RunCommand("pdftotext " + ShellQuote(pdf) + " -");
        // With "-" as its output file, pdftotext writes to standard output. Finding the report's
        // "Pat-ID" label shows the page carries real text, not only drawing.
        EXPECT_NE(text.find("Pat-ID"), std::string::npos) << text;
    }

    // Declared first, so the print server is destroyed last, after the host widget and the
    // control.
    testsupport::CCupsPeer m_cups;
    QWidget m_host;
    std::unique_ptr<CFlowlinCtrl> m_pCtrl;
};

TEST_F(FlowlinPrint, PrintExCopiesAreOnePagedDocument) {
    // Two copies sent to the PDF queue return 0.
    EXPECT_EQ(Call("PrintEx", {Variant("SpiroPdf"), Variant(short(2))}), 0);
    // The two copies arrive as a single two-page document.
    Judge(m_cups.WaitForOutput(30000), 2);
    // A queue that refuses the job, and one that does not exist.
    EXPECT_EQ(Call("PrintEx", {Variant("Refuser"), Variant(short(1))}), -18);
    EXPECT_EQ(Call("PrintEx", {Variant("NoSuchQueue"), Variant(short(1))}), -18);
    // Only the first job produced output; the two failed calls added no file.
    EXPECT_EQ(m_cups.OutputFiles().size(), 1u);
}

// A host that ignored a failed Open prints nothing: no job reaches the server.
TEST_F(FlowlinPrint, WithoutATestNoJobIsSubmitted) {
    testsupport::CTempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir / "junk.fvc", "junk!"));
    // A file of junk bytes makes Open answer -4, which also drops the test that SetUp loaded.
    EXPECT_EQ(Call("Open", {Variant(dir / "junk.fvc"), Variant(short(0))}), -4);
    // Printing is refused with -16 whatever the queue or copy count, even an empty queue name.
    EXPECT_EQ(Call("PrintEx", {Variant("SpiroPdf"), Variant(short(1))}), -16);
    EXPECT_EQ(Call("PrintEx", {Variant(""), Variant(short(2))}), -16);
    // Not even a job request reached the server, so the refusal happens before any queue is
    // contacted.
    EXPECT_EQ(m_cups.JobRequests(), 0);
    EXPECT_TRUE(m_cups.OutputFiles().empty());
}

TEST_F(FlowlinPrint, DialogCopiesArePagesAndCancelPrintsNothing) {
    // Call blocks inside the modal dialog's event loop; a zero-delay timer fires inside that loop
    // and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        pDialog->reject();
    });
    // A cancelled dialog makes Print answer 1.
    EXPECT_EQ(Call("Print", {}), 1);

    QTimer::singleShot(0, [] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        auto* pCopies = pDialog->findChild<QSpinBox*>("copies");
        ASSERT_NE(pCopies, nullptr);
        // The copies spin box is found by its object name. Two copies here must become two pages,
        // not two separate documents.
        pCopies->setValue(2);
        pDialog->accept();
    });
    EXPECT_EQ(Call("Print", {}), 0);
    // Only the accepted dialog printed: one document of two pages.
    Judge(m_cups.WaitForOutput(30000), 2);
    // Exactly one output file, so the cancelled dialog sent nothing.
    EXPECT_EQ(m_cups.OutputFiles().size(), 1u);
}

}  // namespace

namespace {

// The paper, orientation and sides chosen in the dialog (the paper and orientation in its
// printer properties) are those of the job: the document the job handed in is A5 landscape.
TEST_F(FlowlinPrint, DialogPaperOrientationAndSidesReachTheQueue) {
    // Set from inside the dialogs, so the test can tell afterwards what the dialogs actually did
    // and offered.
    bool bProperties = false, bDuplex = false;
    // The inner timer is queued before "properties" is clicked. It therefore fires inside the
    // properties dialog's own modal loop, while the print dialog is still open underneath.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        QTimer::singleShot(0, [&] {
            auto* pProperties = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pProperties, nullptr);
            auto* pSize = pProperties->findChild<QComboBox*>("pageSizeCombo");
            auto* pLandscape = pProperties->findChild<QRadioButton*>("landscape");
            ASSERT_TRUE(pSize && pLandscape);
            // MatchStartsWith is used because the combo's entries may carry more text after "A5".
            const int nA5 = pSize->findText("A5", Qt::MatchStartsWith);
            ASSERT_GE(nA5, 0);
            pSize->setCurrentIndex(nA5);
            pLandscape->click();
            bProperties = true;
            pProperties->accept();
        });
        // click() returns only after the inner callback has accepted the properties dialog.
        pDialog->findChild<QPushButton*>("properties")->click();
        // Long-edge duplex is chosen only when the queue enables it. bDuplex records the choice,
        // so the sides check below fits either case.
        if (auto* pLong = pDialog->findChild<QRadioButton*>("duplexLong");
            pLong && pLong->isEnabled()) {
            pLong->click();
            bDuplex = true;
        }
        pDialog->accept();
    });
    EXPECT_EQ(Call("Print", {}), 0);
    // Fatal, because without the properties dialog the paper size check would judge nothing.
    ASSERT_TRUE(bProperties);
    Judge(m_cups.WaitForOutput(30000), 1);
    // This is the document handed to the queue, read back from the server, as opposed to the
    // printed output.
    const std::string sent = RunCommand("pdfinfo " + ShellQuote(m_cups.LastJobDocument()));
    // 595 x 420 points is A5 with its width greater than its height, that is, landscape.
    EXPECT_NE(sent.find("595 x 420 pts (A5)"), std::string::npos) << sent;
    EXPECT_EQ(m_cups.JobAttribute(m_cups.LastJobId(), "sides"),
              bDuplex ? "two-sided-long-edge" : "one-sided");
}

}  // namespace
