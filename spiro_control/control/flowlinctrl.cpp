/*
 * Exposes a spirometry test control to a scripting host through a table of numbered dispatch
 * entries: Dispatch finds the entry whose identifier matches the call and runs its handler on the
 * control and its argument list. Property writes store the host value in a control field, and
 * OnPropertyChanged copies it into the export object, which was bound to the control's file in the
 * constructor and draws, exports and prints that file. Loading, clearing and layout changes end in
 * UpdateLayout, which resets the window's scroll range and schedules a repaint. OnDraw then
 * renders the graphs into an off-screen image. A second class supplies a property page widget with
 * an empty interface.
 */
#include "spiro_control/flowlinctrl.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "flowlinwnd.h"
#include "platform/notifier.h"
#include "spiro_control/spiropreviewdlg.h"
#include "spiro_control/spiroprintjob.h"

using platform::DispMember;
using platform::Variant;
using namespace flowlin;

namespace {

// Texts cross the interface as C texts: a NUL ends them.
Variant Text(const CString& str) {
    // find returns npos when there is no NUL and the whole text passes; otherwise the text is cut
    // before the first NUL, so "AB\0C" goes out as "AB".
    const std::size_t n = str.find('\0');
    return Variant(n == CString::npos ? str : str.substr(0, n));
}
Variant Bool(BOOL b) {
    return Variant::FromBool(b != 0);
}
// No bounds check: a handler that reads argument i needs the host to pass at least i+1 arguments.
short S(const std::vector<Variant>& a, std::size_t i) {
    return a[i].AsShort();
}
COLORREF Color(const std::vector<Variant>& a, std::size_t i) {
    // Only the low 24 bits are kept, so a host value of 0xFF123456 becomes 0x00123456.
    return static_cast<COLORREF>(a[i].AsLong()) & 0x00FFFFFF;
}
CString T(const std::vector<Variant>& a, std::size_t i) {
    return a[i].AsText();
}
CPenSpec Pen(const std::vector<Variant>& a) {
    // Arguments 0, 1 and 2 fill the record in order, and the third loses its high byte through
    // Color.
    return CPenSpec{S(a, 0), S(a, 1), Color(a, 2)};
}
CSpiroPdfPen PdfPen(const std::vector<Variant>& a) {
    return CSpiroPdfPen{S(a, 0), S(a, 1), Color(a, 2)};
}

using A = const std::vector<Variant>&;
using C = CFlowlinCtrl&;

// A property: read with no argument, written with one (then the change handler runs).
template <typename T, T CFlowlinCtrl::*pMember>
Variant Property(C c, A a, platform::DISPID dispid) {
    // An empty argument list is a read; any non-empty list is a write of a[0], and extra arguments
    // are ignored.
    if (a.empty()) {
        if constexpr (std::is_same_v<T, BOOL>) {
            return Bool(c.*pMember);
        } else if constexpr (std::is_same_v<T, COLORREF>) {
            // The colour goes out as a signed 32-bit value, so a written colour reads back with
            // the same 32 bits.
            return Variant(static_cast<std::int32_t>(c.*pMember));
        } else {
            return Variant(c.*pMember);
        }
    }
    if constexpr (std::is_same_v<T, BOOL>) {
        // Any truthy value is stored as TRUE, so the field holds only 0 or 1.
        c.*pMember = a[0].AsBool() ? TRUE : FALSE;
    } else if constexpr (std::is_same_v<T, COLORREF>) {
        // The high byte is kept as written; OnDraw masks it off when it uses the colour.
        c.*pMember = static_cast<COLORREF>(a[0].AsLong());
    } else {
        // Every other property type in the map is short.
        c.*pMember = a[0].AsShort();
    }
    // Runs after the field is stored so the handler sees the new value; a write returns an empty
    // Variant.
    c.OnPropertyChanged(dispid);
    return {};
}

// The lambda binds the field and passes the same id on to OnPropertyChanged, so the id given here
// is the one the change switch must match.
#define FLOWLIN_PROPERTY(id, name, type, member)                                           \
    {                                                                                      \
        id, name, [](C c, A a) { return Property<type, &CFlowlinCtrl::member>(c, a, id); } \
    }

template <typename F>
Variant Done(F f) {
    f();
    return {};
}

// Marks the methods that draw, export or print the loaded test.
constexpr BOOL kOutputOfTest = TRUE;

// The dispatch map, in dispatch identifier order.
const CFlowlinDispEntry kDispatchMap[] = {
    FLOWLIN_PROPERTY(1, "BackColor", COLORREF, m_crBack),
    FLOWLIN_PROPERTY(2, "TextColor", COLORREF, m_crText),
    FLOWLIN_PROPERTY(3, "BorderSize", short, m_nBorderSize),
    FLOWLIN_PROPERTY(4, "FVCGraphType", short, m_nFVCGraphType),
    FLOWLIN_PROPERTY(5, "GridSize", short, m_nGridSize),
    FLOWLIN_PROPERTY(6, "PrintDiagnosis", BOOL, m_bPrintDiagnosis),
    FLOWLIN_PROPERTY(7, "PrintComment", BOOL, m_bPrintComment),
    FLOWLIN_PROPERTY(8, "FVCGraphNum", short, m_nFVCGraphNum),
    {9, "Clear", [](C c, A) { return Done([&] { c.Clear(); }); }},
    {10, "Open", [](C c, A a) { return Variant(c.Open(T(a, 0), S(a, 1))); }},
    {11, "Save", [](C c, A a) { return Variant(c.Save(T(a, 0))); }},
    {12, "SetPenAxis",
     [](C c, A a) {
         // The screen pen setters change only the screen pen record and repaint; the SetPDFPen
         // entries change separate records and do not repaint.
         c.Export().m_pens.axis = Pen(a);
         c.Repaint();
         return Bool(TRUE);
     }},
    {13, "SetPenGrid",
     [](C c, A a) {
         c.Export().m_pens.grid = Pen(a);
         c.Repaint();
         return Bool(TRUE);
     }},
    {14, "SetPenGraph",
     [](C c, A a) {
         c.Export().m_pens.graph = Pen(a);
         c.Repaint();
         return Bool(TRUE);
     }},
    {15, "SetPenReference",
     [](C c, A a) {
         c.Export().m_pens.reference = Pen(a);
         c.Repaint();
         return Bool(TRUE);
     }},
    {16, "GetTestType", [](C c, A) { return Variant(c.File().GetTestType()); }},
    {17, "GetParamCount",
     [](C, A a) { return Variant(CSpiroParamTable::GetParamCount(S(a, 0), S(a, 1))); }},
    {18, "GetParamDepth", [](C, A a) { return Variant(CSpiroParamTable::GetParamDepth(S(a, 0))); }},
    {19, "GetParamLabelString",
     [](C, A a) { return Text(CSpiroParamTable::GetParamLabelString(S(a, 0), S(a, 1))); }},
    {20, "GetParamUnitString",
     [](C, A a) { return Text(CSpiroParamTable::GetParamUnitString(S(a, 0), S(a, 1))); }},
    {21, "GetMeasureString",
     [](C, A a) { return Text(CSpiroParamTable::GetMeasureString(S(a, 0), S(a, 1))); }},
    {22, "GetParam",
     [](C c, A a) { return Variant(c.File().m_Param.GetParam(S(a, 0), S(a, 1), S(a, 2))); }},
    {23, "SetParam",
     [](C c, A a) {
         // The fourth argument is read as a float; the first three select the value in the same
         // way as GetParam.
         return Variant(c.File().m_Param.SetParam(S(a, 0), S(a, 1), S(a, 2), a[3].AsFloat()));
     }},
    {24, "GetInformation", [](C c, A a) { return Text(c.File().GetInformation(S(a, 0))); }},
    {25, "SetInformation",
     [](C c, A a) { return Done([&] { c.File().SetInformation(S(a, 0), T(a, 1)); }); }},
    {26, "SaveJPEG", [](C c, A a) { return Variant(c.Export().SaveJPEG(T(a, 0), S(a, 1))); },
     kOutputOfTest},
    {27, "Print", [](C c, A) { return Variant(c.Print()); }, kOutputOfTest},
    {28, "PrintEx", [](C c, A a) { return Variant(c.PrintEx(T(a, 0), S(a, 1))); }, kOutputOfTest},
    {29, "PrintPreview", [](C c, A) { return Variant(c.PrintPreview()); }, kOutputOfTest},
    {30, "GetRaceString", [](C c, A) { return Text(c.File().m_Info.GetRaceString()); }},
    {31, "GetSmokeString", [](C c, A) { return Text(c.File().m_Info.GetSmokeString()); }},
    {32, "GetSmokePackString", [](C c, A) { return Text(c.File().m_Info.GetSmokePackString()); }},
    {33, "GetAnalysisString", [](C c, A) { return Text(c.File().m_Info.GetAnalysisString()); }},
    {34, "GetFormulaString", [](C c, A) { return Text(c.File().GetFormulaString()); }},
    {35, "IsPound", [](C c, A) { return Bool(c.File().m_Info.m_bPound); }},
    {36, "GetAnalysisStringPost",
     [](C c, A) { return Text(c.File().m_Info.GetAnalysisStringPost()); }},
    {37, "SetPenGraphPost",
     [](C c, A a) {
         c.Export().m_pens.post = Pen(a);
         c.Repaint();
         return Bool(TRUE);
     }},
    {38, "GetFileVersion",
     [](C c, A) { return Variant(static_cast<short>(c.File().GetFormat())); }},
    {39, "SaveBMP", [](C c, A a) { return Variant(c.Export().SaveBMP(T(a, 0), S(a, 1))); },
     kOutputOfTest},
    {40, "SavePDF", [](C c, A a) { return Variant(c.Export().SavePDF(T(a, 0), S(a, 1))); },
     kOutputOfTest},
    {41, "SpiroSetUnit", [](C c, A a) { return Done([&] { c.File().m_Info.SetUnit(S(a, 0)); }); }},
    {42, "GetEcode",
     [](C c, A a) { return Variant(c.File().m_Param.GetEcodeValue(S(a, 0), S(a, 1))); }},
    {43, "GetTrialNum",
     [](C c, A) { return Variant(static_cast<short>(c.File().m_Info.m_nTrials)); }},
    {44, "GetBestNo",
     [](C c, A) { return Variant(static_cast<short>(c.File().m_Info.m_nBestTrial)); }},
    {45, "GetBestNoPost",
     [](C c, A) { return Variant(static_cast<short>(c.File().m_Info.m_nPostBestTrial)); }},
    {46, "SetPDFPenGrid",
     [](C c, A a) {
         c.Export().m_pdfPens.grid = PdfPen(a);
         return Bool(TRUE);
     }},
    {47, "SetPDFPenGraph",
     [](C c, A a) {
         c.Export().m_pdfPens.graph = PdfPen(a);
         return Bool(TRUE);
     }},
    {48, "SetPDFPenGraphPost",
     [](C c, A a) {
         c.Export().m_pdfPens.post = PdfPen(a);
         return Bool(TRUE);
     }},
    {49, "SetPDFPenReference",
     [](C c, A a) {
         c.Export().m_pdfPens.reference = PdfPen(a);
         return Bool(TRUE);
     }},
    {DISPID_AboutBox, "AboutBox", [](C c, A) { return Done([&] { c.AboutBox(); }); }},
};

#undef FLOWLIN_PROPERTY

}  // namespace

// Returns the same static table that Dispatch searches.
std::span<const CFlowlinDispEntry> CFlowlinCtrl::DispatchMap() {
    return kDispatchMap;
}

// The export is bound to m_file before the window is created and shown; UpdateLayout at the end
// sets the scroll range for the current test type.
CFlowlinCtrl::CFlowlinCtrl(QWidget* pParent) {
    m_export.Init(&m_file);
    m_pWnd = new CFlowlinWnd(this, pParent);
    m_pWnd->show();
    UpdateLayout();
}

CFlowlinCtrl::~CFlowlinCtrl() {
    delete m_pWnd.data();
}

QWidget* CFlowlinCtrl::Widget() {
    return m_pWnd.data();
}

platform::Variant CFlowlinCtrl::Dispatch(const DispMember& member,
                                         const std::vector<Variant>& args) {
    // Linear search over the table; an identifier with no entry returns an empty Variant.
    for (const CFlowlinDispEntry& e : kDispatchMap) {
        if (e.dispid == member.dispid) {
            // A host that went on after a failed Open gets a failure, never a blank report,
            // and nothing is written or printed.
            if (e.bOutputOfTest && !HasTest()) {
                // The error code takes the place of the handler's own return value.
                return Variant(spiroout::kErrNoTest);
            }
            return e.pfn(*this, args);
        }
    }
    return {};
}

BOOL CFlowlinCtrl::HasTest() const {
    // Only test types 1 to 5 count as a loaded test; any other type value means there is nothing
    // to draw or output.
    const int nType = m_file.GetTestType();
    return nType >= 1 && nType <= 5;
}

void CFlowlinCtrl::OnPropertyChanged(platform::DISPID dispid) {
    // Properties without a case here, such as the colours, only repaint, because OnDraw reads
    // m_crBack and m_crText at paint time.
    switch (dispid) {
        // Border size changes GetGraphSize, so it goes through UpdateLayout to refresh the scroll
        // range.
        case DISPID_BorderSize:
            m_export.m_nBorder = m_nBorderSize;
            UpdateLayout();
            break;
        // The graph type chooses 13 or 10 rows in GetGraphSize, so the layout must be redone.
        case DISPID_FVCGraphType:
            m_export.m_nGraphType = m_nFVCGraphType;
            UpdateLayout();
            break;
        case DISPID_GridSize:
            // Always even: an odd size is raised by one (the largest short stays within it).
            if (m_nGridSize % 2 != 0) {
                // Example: 15 becomes 16. 32767 would become 32768, which does not fit in a short,
                // so min holds it at 32766.
                m_nGridSize = static_cast<short>(std::min(m_nGridSize + 1, 32766));
            }
            m_export.SetGridSize(m_nGridSize);
            UpdateLayout();
            break;
        case DISPID_PrintDiagnosis:
            // The print flags affect only the report, not the screen, so no repaint is needed.
            m_export.m_bPrintDiagnosis = m_bPrintDiagnosis;
            break;
        case DISPID_PrintComment:
            m_export.m_bPrintComment = m_bPrintComment;
            break;
        case DISPID_FVCGraphNum:
            m_export.m_nGraphNum = m_nFVCGraphNum;
            UpdateLayout();
            break;
        default:
            Repaint();
            break;
    }
}

void CFlowlinCtrl::Clear() {
    m_file.Clear();
    // The export keeps its own copy of the test type, so it must be updated after every change to
    // the file, or it would keep drawing the old type's graph.
    m_export.SetTestType(m_file.GetTestType());
    UpdateLayout();
}

short CFlowlinCtrl::Open(const CString& strPath, short nType) {
    // The export and layout are refreshed even when Open fails, so they always match the state the
    // file is left in.
    const short nResult = m_file.Open(strPath, nType);
    m_export.SetTestType(m_file.GetTestType());
    UpdateLayout();
    return nResult;
}

short CFlowlinCtrl::Save(const CString& strPath) {
    const short nResult = m_file.Save(strPath);
    Repaint();
    return nResult;
}

short CFlowlinCtrl::Print() {
    // HighResolution makes painting use the printer's device resolution instead of screen
    // resolution.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_pWnd);
    // File output, selections and page ranges are switched off, so the dialog yields only a
    // printer, a copy count and page settings for the whole report.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) {
        // 1 means the dialog was cancelled and 2 means no copies; other results come from
        // PrintReportCopies.
        return 1;
    }
    const int nCopies = printer.copyCount();
    if (nCopies < 1) {
        return 2;
    }
    // The copies become pages of one document; the queue prints each page once, on the
    // paper, orientation, sides and tray chosen in the dialog.
    return PrintReportCopies(m_export, printer.printerName(), nCopies, &printer);
}

short CFlowlinCtrl::PrintEx(const CString& strPrinter, short nCopies) {
    if (nCopies < 1) {
        return 2;
    }
    // Uses the same copy check as Print, then prints with no dialog to the printer named by the
    // host.
    return PrintReportCopies(m_export, ToQString(strPrinter), nCopies);
}

short CFlowlinCtrl::PrintPreview() {
    CSpiroPreviewDlg dialog(&m_export);
    // Returns 1 when the preview dialog is accepted and 0 otherwise.
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

void CFlowlinCtrl::AboutBox() {
    platform::ShowMessage("Flowlin ActiveX Control, Version 1.0",
                          platform::MB_OK | platform::MB_ICONINFORMATION, "About Flowlin");
}

void CFlowlinCtrl::OnDraw(QPainter& painter, const QRect& rcBounds, const QPoint& ptOrigin) {
    // An empty rectangle would give a null image, so all drawing is skipped.
    if (rcBounds.isEmpty()) {
        return;
    }
    // One image for the whole window, copied in one transfer.
    QImage image(rcBounds.size(), QImage::Format_RGB32);
    // QImage is null when the buffer cannot be allocated, for example for a very large window.
    if (image.isNull()) {
        return;
    }
    // The background is filled even with no test, so an empty control shows its back colour.
    image.fill(ColorFromRef(m_crBack & 0x00FFFFFF));
    if (HasTest()) {
        QPainter dc(&image);
        // The text colour is copied into the export at each paint rather than when the property
        // changes, which is why the colour properties need only a repaint.
        m_export.m_crText = m_crText & 0x00FFFFFF;
        // The graphs draw at the image origin; the scroll origin is passed separately, and
        // BeginFrame subtracts it from the grid position.
        m_export.DrawScreenGraphs(dc, 0, 0, rcBounds.width(), rcBounds.height(), ptOrigin.x(),
                                  ptOrigin.y());
    }
    painter.drawImage(rcBounds.topLeft(), image);
}

void CFlowlinCtrl::UpdateLayout() {
    if (m_pWnd) {
        // The guard covers calls made while no window is attached.
        m_pWnd->UpdateBars(m_export.GetGraphSize());
    }
    Repaint();
}

void CFlowlinCtrl::Repaint() {
    if (m_pWnd) {
        // update() schedules a paint instead of drawing at once, so several calls within one event
        // collapse into one paint.
        m_pWnd->viewport()->update();
    }
}

// ---------------------------------------------------------------------------------------

namespace {
// A single placeholder row; Methods exposes it with a length of zero, so the interface has no
// members.
constexpr DispMember kNoMembers[] = {{0, "", platform::VT_EMPTY, {}}};
}

CFlowlinPropPage::CFlowlinPropPage(QWidget* pParent) {
    m_pWnd = new QWidget(pParent);
    m_pWnd->setWindowTitle("General");
}
CFlowlinPropPage::~CFlowlinPropPage() {
    delete m_pWnd.data();
}
const platform::DispInterface& CFlowlinPropPage::Methods() const {
    static const platform::DispInterface iface{"_DFlowlinPropPage",
                                               std::span<const DispMember>(kNoMembers, 0)};
    return iface;
}
const platform::DispInterface& CFlowlinPropPage::Events() const {
    // Events share the same empty interface.
    return Methods();
}
