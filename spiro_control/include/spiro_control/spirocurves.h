#pragma once
// The measured curves of a spirometry test as the points they are drawn through, apart from
// any device: in grid cells from the graph's grid origin, x to the right, y up from the
// curve's zero line. The screen, image and paper graphs and the PDF report scale these same
// points. Each trial's curve is read through its own samples only: as many as its count
// slot gives, kept within its curve, and no index past them.
#include <vector>

#include "spiro_control/spirotestfile.h"

namespace spirocurves {

struct CPoint {
    double x = 0.0;
    double y = 0.0;
};
using CPoints = std::vector<CPoint>;

// A stored curve or predicted value that can be computed with: NaN counts as 0, the rest is
// kept within +-1e6 (litres, litres per second).
double Sample(float fValue);

// Flow-volume curve of trial 1..3 of the base or the post test: one litre a cell across, one
// litre per second half a cell up. From the origin along the expiration, then the
// inspiration, which ends on the vertical axis where its volume would pass zero.
CPoints FlowVolume(const CSpiroTestFile& file, BOOL bPost, int nTrial);
// Volume-time curve of the same trial: one second a cell across, one litre a cell up. The
// expiration, then the inspiration until the volume would turn negative or, with
// bStopAtEnd, once the curve has reached the eighth second.
CPoints VolumeTime(const CSpiroTestFile& file, BOOL bPost, int nTrial, BOOL bStopAtEnd);
// Slow vital capacity curve of trial 1..3: five seconds a cell across, one litre a cell
// down from the zero line.
CPoints SlowVitalCapacity(const CSpiroTestFile& file, int nTrial);
// The MVV curve: 1.5 seconds a cell across, 150 units in eight cells up; it ends after the
// first point past the eighth cell.
CPoints Mvv(const CSpiroTestFile& file);

}  // namespace spirocurves
