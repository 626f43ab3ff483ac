/*
 * Exposes an ECG view widget to a host through a numbered dispatch table, where each entry reads
 * its arguments by position as short, long or text, calls the view, and wraps the result as a
 * Variant. Dispatch filters each call before the table lookup. Finder and about-box calls run
 * without a view. View calls answer with an empty Variant once the view is gone, and export or
 * preview calls answer with fixed failure values when no record is loaded. The control owns an
 * inner window that keeps the view sized to itself, or paints a grey caption before the view
 * window is created. The Fire methods turn view notifications into host events, and a process-wide
 * finder pointer backs the device-search calls.
 */
#include "ecg_control/control/wavelinctrl.h"

#include <QPainter>
#include <QResizeEvent>

#include "ecg_control/draw/drawtools.h"
#include "platform/notifier.h"
#include "ecg_control/link/ekgfinder.h"

using platform::DispMember;
using platform::Variant;
using namespace wavelin;

namespace {

// The control's own window: keeps the view window at its size and draws the design-time
// picture when there is no view window.
class CWavelinWnd : public QWidget {
public:
    // The control creates this window and deletes it in its own destructor, so m_pCtrl stays valid
    // for every event the window receives.
    CWavelinWnd(CWavelinCtrl* pCtrl, QWidget* pParent) : QWidget(pParent), m_pCtrl(pCtrl) {}

protected:
    void resizeEvent(QResizeEvent* pEvent) override {
        QWidget::resizeEvent(pEvent);
        // Before CreateViewWindow the view stays hidden and unsized; after it, every resize keeps
        // the view covering the whole window from the origin.
        if (m_pCtrl->IsViewCreated()) {
            m_pCtrl->View().setGeometry(0, 0, width(), height());
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // OnDraw either schedules a repaint of the view or draws the design-time caption into the
        // window's rectangle.
        m_pCtrl->OnDraw(painter, rect());
    }

private:
    CWavelinCtrl* m_pCtrl;
};

// Texts cross the interface as C texts: a NUL ends them (a metric record's unit character
// would otherwise reach the host as a one-character text holding NUL).
Variant Text(const CString& str) {
    // The text is cut at its first NUL, so "mV\0" becomes "mV", a text without NUL passes
    // unchanged, and a text that starts with NUL becomes empty.
    const std::size_t n = str.find('\0');
    return Variant(n == CString::npos ? str : str.substr(0, n));
}
Variant Bool(BOOL b) {
    // Any nonzero BOOL becomes true, not only the value 1.
    return Variant::FromBool(b != 0);
}
short S(const std::vector<Variant>& a, std::size_t i) {
    // The conversion of each positional argument to the wanted type is left to Variant's As
    // accessors.
    return a[i].AsShort();
}
long L(const std::vector<Variant>& a, std::size_t i) {
    return a[i].AsLong();
}
CString T(const std::vector<Variant>& a, std::size_t i) {
    return a[i].AsText();
}

using A = const std::vector<Variant>&;
using C = CWavelinCtrl&;

// The dispatch map, in dispatch identifier order.
const CWavelinDispEntry kDispatchMap[] = {
    {1, "EKGLockUpdate",
     [](C c, A) {
         // Entries whose view method returns nothing answer with an empty Variant, the same value
         // Dispatch gives for an identifier missing from the map.
         c.View().EKGLockUpdate();
         return Variant();
     }},
    {2, "EKGUnlockUpdate",
     [](C c, A) {
         c.View().EKGUnlockUpdate();
         return Variant();
     }},
    {3, "EKGInitialize",
     [](C c, A a) {
         c.View().EKGInitialize(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5));
         return Variant();
     }},
    {4, "EKGSetCellSize",
     [](C c, A a) {
         c.View().EKGSetCellSize(S(a, 0));
         return Variant();
     }},
    {5, "EKGSetBorderCount",
     [](C c, A a) {
         c.View().EKGSetBorderCount(S(a, 0));
         return Variant();
     }},
    {6, "EKGSetGridPen",
     [](C c, A a) { return Bool(c.View().EKGSetGridPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {7, "EKGSetGridInnerPen",
     [](C c, A a) { return Bool(c.View().EKGSetGridInnerPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {8, "EKGSetBackColor",
     [](C c, A a) {
         c.View().EKGSetBackColor(L(a, 0));
         return Variant();
     }},
    {9, "EKGClearGraph",
     [](C c, A) {
         c.View().EKGClearGraph();
         return Variant();
     }},
    {10, "EKGOpenFile", [](C c, A a) { return Bool(c.View().EKGOpenFile(T(a, 0))); }},
    {11, "EKGSaveFile", [](C c, A a) { return Bool(c.View().EKGSaveFile(T(a, 0))); }},
    {12, "EKGStartMonitoring",
     [](C c, A a) { return Bool(c.View().EKGStartMonitoring(T(a, 0), S(a, 1))); }},
    {13, "EKGStopMonitoring", [](C c, A) { return Bool(c.View().EKGStopMonitoring()); }},
    {14, "EKGStartRecording",
     [](C c, A a) { return Bool(c.View().EKGStartRecording(T(a, 0), S(a, 1))); }},
    {15, "EKGStopRecording", [](C c, A) { return Bool(c.View().EKGStopRecording()); }},
    // Never did anything; kept for the hosts that call it.
    {16, "EKGStartAnalysisRecording", [](C, A) { return Bool(FALSE); }},
    {17, "EKGStopAnalysisRecording", [](C, A) { return Bool(FALSE); }},
    {18, "EKGSetChType",
     [](C c, A a) {
         c.View().EKGSetChType(S(a, 0));
         return Variant();
     }},
    {19, "EKGSetRhyCh",
     [](C c, A a) {
         c.View().EKGSetRhyCh(S(a, 0));
         return Variant();
     }},
    {20, "EKGSetGain",
     [](C c, A a) {
         c.View().EKGSetGain(S(a, 0));
         return Variant();
     }},
    {21, "EKGSetSpeed",
     [](C c, A a) {
         c.View().EKGSetSpeed(S(a, 0));
         return Variant();
     }},
    {22, "EKGSetGraphPen",
     [](C c, A a) { return Bool(c.View().EKGSetGraphPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {23, "EKGPrint",
     [](C c, A a) { return Variant(c.View().EKGPrint(T(a, 0), S(a, 1), S(a, 2), S(a, 3))); }},
    {24, "EKGSetPrintGraphPen",
     [](C c, A a) { return Bool(c.View().EKGSetPrintGraphPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {25, "EKGSetPrintGridPen",
     [](C c, A a) { return Bool(c.View().EKGSetPrintGridPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {26, "EKGSetPrintGridInnerPen",
     [](C c, A a) { return Bool(c.View().EKGSetPrintGridInnerPen(S(a, 0), S(a, 1), L(a, 2))); }},
    {27, "EKGMakeImage",
     [](C c, A a) {
         // The BOOL goes through Bool, so any nonzero result reads as true; without a record
         // Dispatch answers false before this entry runs.
         return Bool(c.View().EKGMakeImage(T(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5)));
     }},
    {28, "EKGGetRhythmParam",
     [](C c, A a) { return Variant(c.View().EKGGetRhythmParam(S(a, 0))); }},
    {29, "EKGGetMorphologyParam",
     [](C c, A a) { return Variant(c.View().EKGGetMorphologyParam(S(a, 0), S(a, 1))); }},
    {30, "EKGGetAnalysisCnt", [](C c, A) { return Variant(c.View().EKGGetAnalysisCnt()); }},
    {31, "EKGGetAnalysis", [](C c, A a) { return Text(c.View().EKGGetAnalysis(S(a, 0))); }},
    {32, "EKGGetPatientInfo", [](C c, A a) { return Text(c.View().EKGGetPatientInfo(S(a, 0))); }},
    {33, "EKGGetComment", [](C c, A) { return Text(c.View().EKGGetComment()); }},
    {34, "EKGSetComment",
     [](C c, A a) {
         c.View().EKGSetComment(T(a, 0));
         return Variant();
     }},
    {35, "EKGSetPatientInfo",
     [](C c, A a) {
         c.View().EKGSetPatientInfo(S(a, 0), T(a, 1));
         return Variant();
     }},
    {36, "EKGSetFilterInfo",
     [](C c, A a) {
         c.View().EKGSetFilterInfo(S(a, 0), S(a, 1), S(a, 2), S(a, 3));
         return Variant();
     }},
    {37, "EKGGetMisc", [](C c, A a) { return Text(c.View().EKGGetMisc(S(a, 0))); }},
    {38, "EKGSetMisc",
     [](C c, A a) {
         c.View().EKGSetMisc(S(a, 0), T(a, 1));
         return Variant();
     }},
    {39, "EKGEnableMagnifyGlass",
     [](C c, A a) {
         c.View().EKGEnableMagnifyGlass(S(a, 0), S(a, 1), S(a, 2));
         return Variant();
     }},
    {40, "EKGEnableMeasure",
     [](C c, A a) {
         c.View().EKGEnableMeasure(S(a, 0));
         return Variant();
     }},
    {41, "EKGSetTime",
     [](C c, A a) {
         c.View().EKGSetTime(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4));
         return Variant();
     }},
    {42, "EKGGetTime", [](C c, A) { return Text(c.View().EKGGetTime()); }},
    {43, "EKGSetPrintDiag",
     [](C c, A a) {
         c.View().EKGSetPrintDiag(S(a, 0));
         return Variant();
     }},
    {44, "EKGSetPrintParam",
     [](C c, A a) {
         c.View().EKGSetPrintParam(S(a, 0));
         return Variant();
     }},
    {45, "EKGSetPrintComment",
     [](C c, A a) {
         c.View().EKGSetPrintComment(S(a, 0));
         return Variant();
     }},
    {46, "EKGPrintPreview",
     [](C c, A a) { return Variant(c.View().EKGPrintPreview(S(a, 0), S(a, 1), S(a, 2))); }},
    {47, "EKGGetMode", [](C c, A) { return Variant(c.View().EKGGetMode()); }},
    {48, "EKGSetMonitoringBarColor",
     [](C c, A a) {
         c.View().EKGSetMonitoringBarColor(L(a, 0));
         return Variant();
     }},
    {49, "EKGShowInnerGrid",
     [](C c, A a) {
         c.View().EKGShowInnerGrid(S(a, 0));
         return Variant();
     }},
    {50, "EKGShowPacemaker",
     [](C c, A a) {
         c.View().EKGShowPacemaker(S(a, 0));
         return Variant();
     }},
    {51, "EKGSetPrintPacemaker",
     [](C c, A a) {
         c.View().EKGSetPrintPacemaker(S(a, 0));
         return Variant();
     }},
    {52, "EKGShowLeadFault",
     [](C c, A a) {
         c.View().EKGShowLeadFault(S(a, 0));
         return Variant();
     }},
    {53, "EKGOpenURL", [](C c, A a) { return Bool(c.View().EKGOpenURL(T(a, 0))); }},
    {54, "EKGMakePDF",
     [](C c, A a) {
         return Bool(c.View().EKGMakePDF(T(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4)));
     }},
    {55, "EKGMakeImageBMP",
     [](C c, A a) {
         return Bool(
             c.View().EKGMakeImageBMP(T(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5)));
     }},
    {56, "EKGSetDeviceInfo",
     [](C c, A a) {
         c.View().EKGSetDeviceInfo(S(a, 0), S(a, 1), S(a, 2), S(a, 3));
         return Variant();
     }},
    {57, "EKGSetUnit", [](C c, A a) { return Bool(c.View().EKGSetUnit(T(a, 0))); }},
    {58, "EKGGetConnectedEKGCnt", [](C, A) { return Variant(FinderDeviceCount()); }},
    {59, "EKGGetConnectedEKGInfo", [](C, A a) { return Text(FinderDeviceText(0, S(a, 0))); }},
    {60, "EKGGetConnectedEKGID", [](C, A a) { return Text(FinderDeviceText(1, S(a, 0))); }},
    {61, "EKGGetConnectedEKGIP", [](C, A a) { return Text(FinderDeviceText(2, S(a, 0))); }},
    {62, "EKGConnectedSearch", [](C, A a) { return Variant(FinderSearch(S(a, 0))); }},
    {63, "EKGSetIPExchangeType",
     [](C, A a) {
         // The finder entries call the process-wide functions and never touch the view. Dispatch
         // exempts them from the view check by their identifier range, and the type is stored even
         // when no finder exists yet.
         FinderSetType(S(a, 0));
         return Variant();
     }},
    {64, "EKGSetDiagTempDir",
     [](C c, A a) {
         c.View().EKGSetDiagTempDir(T(a, 0));
         return Variant();
     }},
    {65, "EKGMakeXML", [](C c, A a) { return Bool(c.View().EKGMakeXML(T(a, 0))); }},
    {66, "EKGSetLanguage",
     [](C c, A a) {
         c.View().EKGSetLanguage(S(a, 0));
         return Variant();
     }},
    {67, "SetBackColor", [](C c, A a) { return Bool(c.View().SetBackColor(L(a, 0))); }},
    {68, "SetGrid", [](C c, A a) { return Bool(c.View().SetGrid(S(a, 0), S(a, 1), L(a, 2))); }},
    {69, "SetGrid_Inner",
     [](C c, A a) { return Bool(c.View().SetGrid_Inner(S(a, 0), S(a, 1), L(a, 2))); }},
    {70, "SetGraph", [](C c, A a) { return Bool(c.View().SetGraph(S(a, 0), S(a, 1), L(a, 2))); }},
    {71, "EKGGetPrintError", [](C c, A) { return Text(c.View().EKGGetPrintError()); }},
    {-552, "AboutBox",
     [](C c, A) {
         // AboutBox is the only entry with a negative identifier, and Dispatch exempts it from the
         // view check by that identifier.
         c.AboutBox();
         return Variant();
     }},
};

// The methods that export or preview the shown record, and their failure answer. Without
// a record (none opened yet, or the last open failed and emptied the view) they give it and
// write nothing: a host that goes on after a failed open gets a failure, never a report page
// with no record on it. EKGPrint answers 2 itself, with its reason for EKGGetPrintError;
// EKGSaveFile fails in the record writer.
struct CNoRecordAnswer {
    platform::DISPID dispid;
    Variant result;
};
const CNoRecordAnswer kNoRecordAnswers[] = {
    {DISPID_EKGMakeImage, Variant::FromBool(false)},
    {DISPID_EKGPrintPreview, Variant(short(2))},  // as if closed: the host prints nothing
    {DISPID_EKGMakePDF, Variant::FromBool(false)},
    {DISPID_EKGMakeImageBMP, Variant::FromBool(false)},
    {DISPID_EKGMakeXML, Variant::FromBool(false)},
};

}  // namespace

// The span's length follows the array, so an entry added to the table is dispatched without any
// other change.
std::span<const CWavelinDispEntry> CWavelinCtrl::DispatchMap() {
    return kDispatchMap;
}

CWavelinCtrl::CWavelinCtrl(QWidget* pParent, BOOL bCreateWindow) {
    // The view is parented to this window, so the window must exist before the view.
    m_pWnd = new CWavelinWnd(this, pParent);
    // The view exists with the control; it is created as a window (shown, sized) when the
    // control's window is.
    m_pView = new CEkgGraphWnd(m_pWnd);
    m_pView->SetControl(this);
    // The view stays hidden until CreateViewWindow, and the window paints the caption meanwhile.
    m_pView->hide();
    if (bCreateWindow) {
        CreateViewWindow();
    }
}

CWavelinCtrl::~CWavelinCtrl() {
    // The view first: it closes any device link and frees the record.
    delete m_pView.data();
    // The window goes after the view. m_pView can already be null when the host destroyed the
    // window and the view with it (see Dispatch), and deleting a null pointer does nothing.
    delete m_pWnd.data();
}

void CWavelinCtrl::CreateViewWindow() {
    // A second call, or a call after the view was destroyed, does nothing.
    if (m_bViewCreated || !m_pView) {
        return;
    }
    // The view is sized here because the window's resizeEvent only sizes it once m_bViewCreated is
    // set.
    m_pView->setGeometry(0, 0, m_pWnd->width(), m_pWnd->height());
    m_pView->show();
    // The flag is set last, because resizeEvent and OnDraw decide by it whether the view is shown.
    m_bViewCreated = TRUE;
}

Variant CWavelinCtrl::Dispatch(const DispMember& member, const std::vector<Variant>& args) {
    // The host may have destroyed its window, and with it the view, before releasing the
    // control: view methods then answer with their failure values. The finder and the about
    // box need no view.
    const BOOL bNeedsView = !(member.dispid >= DISPID_EKGGetConnectedEKGCnt &&
                              member.dispid <= DISPID_EKGSetIPExchangeType) &&
                            member.dispid != DISPID_AboutBox;
    if (bNeedsView && !m_pView) {
        // With the view gone, every view call, including those that return a BOOL, answers with an
        // empty Variant rather than FALSE.
        return {};
    }
    // Only view calls look at the record. For example, EKGPrintPreview without a record answers
    // short 2 and the view is never called, while a method missing from kNoRecordAnswers still
    // reaches the view.
    if (bNeedsView && !m_pView->HasRecord()) {
        for (const CNoRecordAnswer& a : kNoRecordAnswers) {
            if (a.dispid == member.dispid) {
                return a.result;
            }
        }
    }
    // The lookup is a linear search, and the first matching identifier wins; an identifier not in
    // the map falls through to the empty Variant.
    for (const CWavelinDispEntry& e : kDispatchMap) {
        if (e.dispid == member.dispid) {
            return e.pfn(*this, args);
        }
    }
    return {};
}

void CWavelinCtrl::OnDraw(QPainter& painter, const QRect& rcBounds) {
    // Once the view window exists the control draws nothing itself and only schedules a repaint of
    // the view's viewport.
    if (m_bViewCreated && m_pView) {
        m_pView->viewport()->update();
        return;
    }
    // The design-time picture is a mid-grey fill with a black caption made of the type name and
    // version, inset 5 pixels from the top-left in a single 20-pixel line.
    painter.fillRect(rcBounds, QColor(127, 127, 127));
    painter.setPen(Qt::black);
    painter.setFont(MakeLogFont(13, 400));
    const QString strCaption =
        QString("%1 %2.%3").arg(kTypeName).arg(kVersionMajor).arg(kVersionMinor);
    painter.drawText(QRect(rcBounds.left() + 5, rcBounds.top() + 5, rcBounds.width() - 5, 20),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, strCaption);
}

void CWavelinCtrl::AboutBox() {
    platform::ShowMessage("Wavelin ActiveX Control, Version 2.0",
                          platform::MB_OK | platform::MB_ICONINFORMATION, "About Wavelin");
}

void CWavelinCtrl::FireEKGRecordCompleted() {
    FireEvent(EVENTID_EKGRecordCompleted, {});
}
void CWavelinCtrl::FireEKGRecordReceiving(float fPercent) {
    FireEvent(EVENTID_EKGRecordReceiving, {Variant(fPercent)});
}
void CWavelinCtrl::FireEKGConnected(short nError, short nMode) {
    FireEvent(EVENTID_EKGConnected, {Variant(nError), Variant(nMode)});
}
void CWavelinCtrl::FireEKGMeasureWidth(short nMsec, short nBpm) {
    FireEvent(EVENTID_EKGMeasureWidth, {Variant(nMsec), Variant(nBpm)});
}
void CWavelinCtrl::FireEKGMeasureHeight(short nValue) {
    FireEvent(EVENTID_EKGMeasureHeight, {Variant(nValue)});
}
void CWavelinCtrl::FireEKGLeadFault(short nLead) {
    FireEvent(EVENTID_EKGLeadFault, {Variant(nLead)});
}
void CWavelinCtrl::FireEKGRecordFail(short nCode) {
    FireEvent(EVENTID_EKGRecordFail, {Variant(nCode)});
}
void CWavelinCtrl::FireEKGPDFError(long nError, long nDetail) {
    // Both values are narrowed to 32 bits so the event arguments keep a fixed width whatever size
    // long has on the platform.
    FireEvent(EVENTID_EKGPDFError, {Variant(static_cast<std::int32_t>(nError)),
                                    Variant(static_cast<std::int32_t>(nDetail))});
}
void CWavelinCtrl::FireRecordSignalNotGood() {
    FireEvent(EVENTID_RecordSignalNotGood, {});
}
void CWavelinCtrl::FireMonitorSignalNotGood() {
    FireEvent(EVENTID_MonitorSignalNotGood, {});
}

// ---------------------------------------------------------------------------------------

namespace {
// Methods builds a zero-length span over this single entry, so the property page exposes no
// members at all.
constexpr DispMember kNoMembers[] = {{0, "", platform::VT_EMPTY, {}}};
}

CWavelinPropPage::CWavelinPropPage(QWidget* pParent) {
    m_pWnd = new QWidget(pParent);
    m_pWnd->setWindowTitle("General");
}
CWavelinPropPage::~CWavelinPropPage() {
    delete m_pWnd.data();
}
const platform::DispInterface& CWavelinPropPage::Methods() const {
    // The interface is a function-local static, built once on the first call and shared
    // afterwards.
    static const platform::DispInterface iface{"_DWavelinPropPage",
                                               std::span<const DispMember>(kNoMembers, 0)};
    return iface;
}
const platform::DispInterface& CWavelinPropPage::Events() const {
    // Events returns the same empty interface as Methods.
    return Methods();
}

// ---------------------------------------------------------------------------------------
// The process-wide device finder: the control library makes it when it is loaded
// (wavelinentry.cpp); without one (a program that links the control itself) nothing is found.

namespace wavelin {
namespace {
// SetProcessFinder only stores this pointer and never deletes it; while it is null, each finder
// function returns its fallback value.
ekglink::CEkgFinder* g_pFinder = nullptr;
// The type is kept here as well as in the finder, so a type chosen before any finder is installed
// is pushed to the finder by SetProcessFinder.
short g_nFinderType = 16;
}
void SetProcessFinder(ekglink::CEkgFinder* pFinder) {
    g_pFinder = pFinder;
    if (g_pFinder) g_pFinder->SetType(g_nFinderType);
}
short FinderDeviceCount() {
    // Without a finder the device count is 0, and FinderDeviceText gives an empty text for every
    // index.
    return g_pFinder ? g_pFinder->Count() : 0;
}
CString FinderDeviceText(int nWhat, short nIndex) {
    // The dispatch map passes nWhat as 0 for the info text, 1 for the identifier and 2 for the
    // address.
    return g_pFinder ? g_pFinder->Text(nWhat, nIndex) : CString();
}
// 1 whatever was found: hosts take the count from EKGGetConnectedEKGCnt.
short FinderSearch(short nTimeout) {
    return g_pFinder ? g_pFinder->Search(nTimeout) : 1;
}
void FinderSetType(short nType) {
    // The type is stored before it is forwarded, so a finder installed later still receives it.
    g_nFinderType = nType;
    if (g_pFinder) g_pFinder->SetType(nType);
}
short FinderGetType() {
    // This reports the stored value, which is the last type given to FinderSetType, or 16 if none
    // was given.
    return g_nFinderType;
}
}  // namespace wavelin
