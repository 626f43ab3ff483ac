/*
 * Implements the shared drawing helpers. Real coordinates become bounded integers, stored pen
 * records become geometric pens that fall back to a solid style, and text is drawn aligned in a
 * given colour while the painter's pen is left as it was.
 */
#include "spirodraw.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>

namespace spirodraw {

int Pos(double dValue) {
    // NaN has no integer value, so it maps to 0; infinities clamp to the limit.
    if (std::isnan(dValue)) {
        return 0;
    }
    return static_cast<int>(std::clamp(dValue, -kPosLimit, kPosLimit));
}

QPen MakePenWidth(const CPenSpec& pen, int nWidth) {
    CPenSpec penSpec = pen;
    // Widths beyond any sensible line only cost stroking time.
    penSpec.nWidth = std::clamp(nWidth, 0, 200);
    // If the factory rejects the stored style, the pen is rebuilt as solid with the same width and
    // colour.
    std::optional<QPen> qpen = MakeGeometricPen(penSpec);
    if (!qpen) {
        penSpec.nStyle = PS_SOLID;
        qpen = MakeGeometricPen(penSpec);
    }
    return *qpen;
}

QPen GeoPen(const CPenSpec& pen) {
    return MakePenWidth(pen, pen.nWidth);
}

void TextOut(QPainter& dc, int x, int y, const CString& strText, EAlign eAlign, COLORREF crText) {
    if (strText.empty()) {
        return;
    }
    const QString str = ToQString(strText);
    const QFontMetrics metrics(dc.font(), dc.device());
    int nLeft = x;
    if (eAlign != kLeft) {
        const int nWidth = metrics.horizontalAdvance(str);
        // Centre example: text 40 pixels wide at x 100 starts at 80.
        nLeft = eAlign == kRight ? x - nWidth : x - nWidth / 2;
    }
    const QPen oldPen = dc.pen();
    dc.setPen(ColorFromRef(crText));
    // drawText places text on its baseline, so the ascent is added to put the top at y.
    dc.drawText(QPoint(nLeft, y + metrics.ascent()), str);
    dc.setPen(oldPen);
}

int TextHeight(const QPainter& dc) {
    return QFontMetrics(dc.font(), dc.device()).height();
}

}  // namespace spirodraw
