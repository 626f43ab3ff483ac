// The graphs of a spirometry test: flow-volume and volume-time (FVC types 1, 4, 5) with
// their post overlays, slow vital capacity (type 2) and MVV (type 3).
#include <algorithm>

#include <QPolygon>

#include "spiro_control/spirocurves.h"
#include "spiro_control/spiroexport.h"
#include "spirodraw.h"

using namespace spirodraw;

namespace {

// Sizing, the label font and every frame clamp the grid in the same way, so an out-of-range host
// grid size still gives a bounded graph whose size matches its drawing.
int EffectiveGrid(int nGrid) {
    return std::clamp(nGrid, CSpiroExport::kMinGrid, CSpiroExport::kMaxGrid);
}

}  // namespace

// Per-draw geometry built by BeginFrame and passed to the curve helpers; gx and gy are the
// top-left grid corner in painter coordinates after the border and scroll offset are applied.
struct CSpiroExport::CFrame {
    int g = 0;   // grid size
    int gx = 0;  // grid origin
    int gy = 0;
    int nTextH = 0;  // height of "A"
    // The label font height recorded by CreateLabelFont, used to centre axis labels on their grid
    // lines.
    int nLabelH = 0;
};

QSize CSpiroExport::GetGraphSize() const {
    // With no test the size is zero, so the window has nothing to scroll.
    if (m_nTestType < 1 || m_nTestType > 5) {
        return QSize(0, 0);
    }
    const int g = EffectiveGrid(m_nGridSize);
    // Example with grid 40 and border 10: flow-volume is 11*40+20 = 460 wide and 13*40+20 = 540
    // tall; the other graphs are 10*40+20 = 420 tall.
    const int nRows = (spirofile::IsFvcType(m_nTestType) && m_nGraphType == 0) ? 13 : 10;
    return QSize(11 * g + 2 * m_nBorder, nRows * g + 2 * m_nBorder);
}

QFont CSpiroExport::CreateLabelFont(int nHeight) {
    // The height is kept because BeginFrame reads it for label placement; DrawScreenGraphs sets
    // this font before any frame begins.
    m_nLabelFontHeight = nHeight;
    return MakeLogFont(nHeight, 400);
}

// Width of one trial curve, with nAdj carried from trial to trial within one graph. Below width 7,
// the best trial gets w+4, and each other trial gets w+nAdj and raises nAdj by 2. From 7 up, the
// best trial gets 16 at 7 or w+10 above it, the others get nAdj+6 at 7 or w+nAdj, and nAdj resets
// to 0. Example: w 2, nAdj -1 and best trial 3 give widths 1, 3 and 6.
int CSpiroExport::CurveWidth(int w, BOOL bBest, int& nAdj) {
    int nWidth;
    if (w < 7) {
        nWidth = bBest ? w + 4 : w + nAdj;
        if (!bBest) {
            nAdj += 2;
        }
    } else {
        if (bBest) {
            nWidth = w == 7 ? 16 : w + 10;
        } else {
            nWidth = w == 7 ? nAdj + 6 : w + nAdj;
        }
        nAdj = 0;
    }
    return nWidth;
}

void CSpiroExport::DrawScreenGraphs(QPainter& dc, int x, int y, int nWidth, int nHeight,
                                    int nScrollX, int nScrollY) {
    const QFont oldFont = dc.font();
    // The label font is two fifths of the clamped grid, for example 16 for grid 40.
    dc.setFont(CreateLabelFont((EffectiveGrid(m_nGridSize) * 2) / 5));
    // A type without a case draws nothing; the caller's font is restored either way.
    switch (m_nTestType) {
        case spirofile::kTypeSvc:
            DrawSlowVitalCapacity(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            break;
        case spirofile::kTypeMvv:
            DrawMvv(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            break;
        case spirofile::kTypeFvcPost:
            // Graph type 0 draws flow-volume and any other value draws volume-time; the post
            // overlay is a second frame drawn over the base graph.
            if (m_nGraphType != 0) {
                DrawVolumeTime(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
                DrawVolumeTimePost(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            } else {
                DrawFlowVolume(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
                DrawFlowVolumePost(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            }
            break;
        case spirofile::kTypeFvc:
        case spirofile::kTypeFvcExt:
            if (m_nGraphType != 0) {
                DrawVolumeTime(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            } else {
                DrawFlowVolume(dc, x, y, nWidth, nHeight, nScrollX, nScrollY);
            }
            break;
        default:
            break;
    }
    dc.setFont(oldFont);
}

CSpiroExport::CFrame CSpiroExport::BeginFrame(QPainter& dc, int x, int y, int w, int h, int sx,
                                              int sy) const {
    // Saves the painter state and clips to the target rectangle, with negative sizes treated as
    // zero; each Draw method that calls this restores the painter before it returns.
    CFrame f;
    f.g = EffectiveGrid(m_nGridSize);
    f.nTextH = TextHeight(dc);
    f.nLabelH = m_nLabelFontHeight;
    dc.save();
    dc.setClipRect(QRect(x, y, std::max(w, 0), std::max(h, 0)));
    const int nLeft = x - sx + m_nBorder;
    const int nTop = y - sy + m_nBorder;
    // The grid starts one cell right of the border, leaving room for the axis labels, and half a
    // cell down. Example: x 0, scroll 0, border 10 and grid 40 give gx 50 and gy 30.
    f.gx = nLeft + f.g;
    f.gy = nTop + f.g / 2;
    return f;
}

namespace {

// The horizontal grid of the volume-time, slow vital capacity and MVV graphs: lines
// k = 0..9 one cell apart, the last one (zero) with the axis pen.
void TimeGrid(QPainter& dc, int gx, int gy, int g, const QPen& grid, const QPen& axis) {
    for (int k = 0; k <= 9; ++k) {
        const int y = gy + k * g;
        dc.setPen(k == 9 ? axis : grid);
        dc.drawLine(gx, y, gx + 8 * g, y);
    }
    // Nine vertical lines span eight cells; the first, on the left, is the axis.
    for (int j = 0; j <= 8; ++j) {
        const int x = gx + j * g;
        dc.setPen(j == 0 ? axis : grid);
        dc.drawLine(x, gy, x, gy + 9 * g);
    }
}

// A curve's points on the grid of a frame: cells to pixels, truncated toward zero.
void DrawCurve(QPainter& dc, int gx, int nZero, int g, const spirocurves::CPoints& curve) {
    QPolygon points;
    points.reserve(static_cast<int>(curve.size()));
    for (const spirocurves::CPoint& pt : curve) {
        // y grows upward in the curve, so it is subtracted from the zero line. Example: g 40, gx
        // 50 and nZero 390 map the point (1.5, 2) to (110, 310).
        points << QPoint(Pos(gx + g * pt.x), Pos(nZero - g * pt.y));
    }
    DrawBoundedPolyline(dc, points);
}

}  // namespace

void CSpiroExport::DrawFlowVolumeCurve(QPainter& dc, const CFrame& f, BOOL bPost,
                                       int nTrial) const {
    // The zero-flow line is the axis drawn at k = 14 in DrawFlowVolume. It uses the same truncated
    // half-cell, so curve and axis stay aligned for odd grid sizes.
    DrawCurve(dc, f.gx, f.gy + 14 * (f.g / 2), f.g,
              spirocurves::FlowVolume(*m_pFile, bPost, nTrial));
}

void CSpiroExport::DrawVolumeTimeCurve(QPainter& dc, const CFrame& f, BOOL bPost, int nTrial,
                                       BOOL bStopAtEnd) const {
    // Zero volume is the bottom grid line, nine cells below the top.
    DrawCurve(dc, f.gx, f.gy + 9 * f.g, f.g,
              spirocurves::VolumeTime(*m_pFile, bPost, nTrial, bStopAtEnd));
}

// The measured curves of the base trials with their legend: all trials, or the best one
// alone (graph selection 1, and the base of a pre/post test).
void CSpiroExport::DrawTrials(QPainter& dc, const CFrame& f, BOOL bFlowVolume) {
    const CSpiroTestInfo& info = m_pFile->m_Info;
    const int g = f.g;
    const BOOL bPrePost = m_nTestType == spirofile::kTypeFvcPost;
    // At most three trials are drawn, and a negative count draws none.
    const int nTrials = std::clamp<int>(info.m_nTrials, 0, 3);
    const int nBest = info.m_nBestTrial;
    const int nLegendX = bFlowVolume ? f.gx + 8 * g + g / 3 : f.gx + 7 * g + 3;
    // The base row of a pre/post volume-time graph sits one cell down, beside its post row.
    int nRow = bFlowVolume ? f.gy + g : (bPrePost ? f.gy + g : f.gy);
    // Starting offset for CurveWidth: -5 for pens wider than 6, otherwise -1.
    int nAdj = m_pens.graph.nWidth > 6 ? -5 : -1;

    auto drawOne = [&](int nTrial, const QPen& pen) {
        dc.setPen(pen);
        if (bFlowVolume) {
            DrawFlowVolumeCurve(dc, f, FALSE, nTrial);
        } else {
            DrawVolumeTimeCurve(dc, f, FALSE, nTrial, TRUE);
        }
        // The legend's sample line uses the pen still set for this trial's curve.
        dc.drawLine(nLegendX, nRow, nLegendX + g / 2, nRow);
        const CString strText = bPrePost ? CString("BASE") : "MEAS" + Int(nTrial);
        TextOut(dc, nLegendX + static_cast<int>(0.7 * g), nRow - f.nTextH / 2, strText, kLeft,
                m_crText);
        // The pre/post legend has its post row right below; one best trial needs no mark.
        if (nTrial == nBest && !bPrePost) {
            // A best trial takes two legend rows, pushing every later entry down by a further half
            // cell.
            nRow += g / 2;
            TextOut(dc, nLegendX + static_cast<int>(0.7 * g), nRow - f.nTextH / 2, "[BEST]", kLeft,
                    m_crText);
        }
        nRow += g / 2;
    };

    // Graph number 1 draws only the best trial in the plain graph pen; a pre/post test draws the
    // best base trial at best-curve width. A best number outside 1..3 draws nothing, not even the
    // legend.
    if (m_nGraphNum == 1 || bPrePost) {
        if (nBest < 1 || nBest > 3) {
            return;
        }
        const QPen pen =
            m_nGraphNum == 1
                ? GeoPen(m_pens.graph)
                : MakePenWidth(m_pens.graph, CurveWidth(m_pens.graph.nWidth, TRUE, nAdj));
        drawOne(nBest, pen);
        return;
    }
    for (int t = 1; t <= nTrials; ++t) {
        const BOOL bBest = t == nBest;
        drawOne(t, MakePenWidth(m_pens.graph, CurveWidth(m_pens.graph.nWidth, bBest, nAdj)));
    }
}

void CSpiroExport::DrawFlowVolume(QPainter& dc, int x, int y, int w, int hgt, int sx, int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    const int h = g / 2;
    const int y0 = f.gy + 14 * h;
    const QPen grid = GeoPen(m_pens.grid);
    const QPen axis = GeoPen(m_pens.axis);
    for (int k = 0; k <= 24; ++k) {
        const int yk = f.gy + k * h;
        dc.setPen(k == 14 ? axis : grid);
        dc.drawLine(f.gx, yk, f.gx + 8 * g, yk);
        if (k % 2 == 0) {
            TextOut(dc, f.gx - 3, yk - f.nLabelH / 2, Int(14 - k), kRight, m_crText);
        }
    }
    for (int j = 0; j <= 8; ++j) {
        const int xj = f.gx + j * g;
        dc.setPen(j == 0 ? axis : grid);
        dc.drawLine(xj, f.gy, xj, f.gy + 12 * g);
        // The volume labels 0..8 sit just below the zero-flow axis, not at the bottom of the grid.
        TextOut(dc, xj + 3, y0 + 3, Int(j), kLeft, m_crText);
    }
    TextOut(dc, f.gx + 9 * g + 3, y0 + 3, "[VOL]", kLeft, m_crText);

    // Predicted curve and its tolerance boxes.
    const CSpiroPredictData& predict = m_pFile->m_Predict;
    auto P = [&](int n) {
        // The predicted values of the current test type are read by index; index 0 sets the
        // horizontal extent, and 8, 12 and 13 set heights.
        return Sample(predict.GetPredicted(static_cast<short>(m_nTestType), static_cast<short>(n)));
    };
    const QPen ref = GeoPen(m_pens.reference);
    dc.setPen(ref);
    // N is P(0) in pixels. The predicted outline rises from the origin to P(8) at 0.17N, reaches
    // P(13) at 0.75N and falls to zero at N. Example: g 40 and P(0) 5 give N 200, x1 at gx+34 and
    // x2 at gx+150.
    const double N = g * P(0);
    const double x1 = f.gx + 0.17 * N;
    const double x2 = x1 + 0.58 * N;
    QPolygon pred;
    pred << QPoint(f.gx, y0) << QPoint(Pos(x1), Pos(y0 - h * P(8)))
         << QPoint(Pos(x2), Pos(y0 - h * P(13))) << QPoint(Pos(x2 + 0.25 * N), y0);
    dc.drawPolyline(pred);
    // The half-size of each box is a twentieth of a cell, never less than 2 pixels.
    const int r = std::max(2, g / 20);
    dc.setBrush(Qt::white);
    auto box = [&](double dx, double dParam) {
        const int cx = Pos(dx);
        // Each box spans 80% to 120% of the value's height; min and max order the corners when the
        // value is negative.
        const int yTop = Pos(y0 - 1.2 * h * dParam);
        const int yBottom = Pos(y0 - 0.8 * h * dParam);
        const QRect rc =
            QRect(QPoint(cx - r, std::min(yTop, yBottom)), QPoint(cx + r, std::max(yTop, yBottom)));
        // Width and height are reduced by one so the outline's edges fall on the corner points.
        dc.drawRect(rc.x(), rc.y(), rc.width() - 1, rc.height() - 1);
    };
    box(x1, P(8));
    box(f.gx + 0.5 * N, P(12));
    box(f.gx + 0.75 * N, P(13));
    {
        const int xa = Pos(f.gx + 0.8 * N);
        const int xb = Pos(f.gx + 1.2 * N);
        // A flat box on the zero line from 0.8N to 1.2N, around the predicted end point.
        dc.drawRect(std::min(xa, xb), y0 - r, std::abs(xb - xa), 2 * r);
    }
    // The brush is reset so the legend line and the trial curves are not filled.
    dc.setBrush(Qt::NoBrush);
    const int lx = f.gx + 8 * g + g / 3;
    const int nPredRow = f.gy + g / 2;
    dc.drawLine(lx, nPredRow, lx + g / 2, nPredRow);
    TextOut(dc, lx + static_cast<int>(0.7 * g), nPredRow - f.nTextH / 2, "PRED", kLeft, m_crText);

    DrawTrials(dc, f, TRUE);
    dc.restore();
}

void CSpiroExport::DrawFlowVolumePost(QPainter& dc, int x, int y, int w, int hgt, int sx, int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    dc.setPen(GeoPen(m_pens.post));
    // A best post trial outside 1..3 skips the curve but keeps the POST legend.
    const int nBest = m_pFile->m_Info.m_nPostBestTrial;
    if (nBest >= 1 && nBest <= 3) {
        DrawFlowVolumeCurve(dc, f, TRUE, nBest);
    }
    const int lx = f.gx + 8 * g + g / 3;
    // The POST row is one and a half cells down, right below the BASE row that DrawTrials places
    // one cell down.
    const int nRow = f.gy + (3 * g) / 2;
    dc.drawLine(lx, nRow, lx + g / 2, nRow);
    TextOut(dc, lx + static_cast<int>(0.7 * g), nRow - f.nTextH / 2, "POST", kLeft, m_crText);
    dc.restore();
}

void CSpiroExport::DrawVolumeTime(QPainter& dc, int x, int y, int w, int hgt, int sx, int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    TimeGrid(dc, f.gx, f.gy, g, GeoPen(m_pens.grid), GeoPen(m_pens.axis));
    for (int k = 0; k <= 9; ++k) {
        const CString strLabel = k == 0 ? CString("[L]") : Int(9 - k);
        TextOut(dc, f.gx - 3, f.gy + k * g - f.nLabelH / 2, strLabel, kRight, m_crText);
    }
    const int nBottom = f.gy + 9 * g;
    for (int j = 0; j <= 8; ++j) {
        TextOut(dc, f.gx + j * g + 3, nBottom + 3, Int(j), kCentre, m_crText);
    }
    TextOut(dc, f.gx + 9 * g + 3, nBottom + 3, "[SEC]", kCentre, m_crText);
    DrawTrials(dc, f, FALSE);
    dc.restore();
}

void CSpiroExport::DrawVolumeTimePost(QPainter& dc, int x, int y, int w, int hgt, int sx, int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    dc.setPen(GeoPen(m_pens.post));
    const int nBest = m_pFile->m_Info.m_nPostBestTrial;
    if (nBest >= 1 && nBest <= 3) {
        // The post curve passes FALSE as the stop flag, while DrawTrials passes TRUE for the base
        // curves.
        DrawVolumeTimeCurve(dc, f, TRUE, nBest, FALSE);
    }
    const int lx = f.gx + 8 * g + 3;
    const int nRow = f.gy + (3 * g) / 2;
    dc.drawLine(lx, nRow, lx + g / 2, nRow);
    TextOut(dc, lx + static_cast<int>(0.7 * g), nRow - f.nTextH / 2, "POST", kLeft, m_crText);
    dc.restore();
}

void CSpiroExport::DrawSlowVitalCapacity(QPainter& dc, int x, int y, int w, int hgt, int sx,
                                         int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    TimeGrid(dc, f.gx, f.gy, g, GeoPen(m_pens.grid), GeoPen(m_pens.axis));
    for (int k = 0; k <= 9; ++k) {
        const CString strLabel = k == 0 ? CString("[L]") : Int(9 - k);
        TextOut(dc, f.gx - 3, f.gy + k * g - f.nLabelH / 2, strLabel, kRight, m_crText);
    }
    const int nBottom = f.gy + 9 * g;
    for (int j = 0; j <= 8; ++j) {
        // Time labels step by 5 per cell, from 0 to 40.
        TextOut(dc, f.gx + j * g, nBottom + 3, Int(5 * j), kCentre, m_crText);
    }
    TextOut(dc, f.gx + 9 * g + 3, nBottom + 3, "[SEC]", kCentre, m_crText);

    const int nBest = m_pFile->m_Info.m_nBestTrial;
    if (nBest >= 1 && nBest <= 3) {
        dc.setPen(GeoPen(m_pens.graph));
        // The curve's zero line is five cells below the top, in the middle of the grid, not on the
        // bottom axis.
        DrawCurve(dc, f.gx, f.gy + 5 * g, g, spirocurves::SlowVitalCapacity(*m_pFile, nBest));
    }
    dc.restore();
}

void CSpiroExport::DrawMvv(QPainter& dc, int x, int y, int w, int hgt, int sx, int sy) {
    if (m_pFile == nullptr) {
        return;
    }
    const CFrame f = BeginFrame(dc, x, y, w, hgt, sx, sy);
    const int g = f.g;
    TimeGrid(dc, f.gx, f.gy, g, GeoPen(m_pens.grid), GeoPen(m_pens.axis));
    TextOut(dc, f.gx - 3, f.gy - f.nLabelH / 2, "[L]", kRight, m_crText);
    TextOut(dc, f.gx - 3, f.gy + g - f.nLabelH / 2, "150", kRight, m_crText);
    TextOut(dc, f.gx - 3, f.gy + 5 * g - f.nLabelH / 2, "75", kRight, m_crText);
    const int nBottom = f.gy + 9 * g;
    for (int j = 0; j <= 8; ++j) {
        // Time labels step by 1.5 per cell, reaching 12 at the last line.
        TextOut(dc, f.gx + j * g, nBottom + 3, Fixed(1.5 * j, 1), kCentre, m_crText);
    }
    TextOut(dc, f.gx + 9 * g + 3, nBottom + 3, "[SEC]", kCentre, m_crText);

    dc.setPen(GeoPen(m_pens.graph));
    // The MVV curve's zero is the bottom axis; the only left labels are 150 one cell down and 75
    // five cells down.
    DrawCurve(dc, f.gx, nBottom, g, spirocurves::Mvv(*m_pFile));
    dc.restore();
}
