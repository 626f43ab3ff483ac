// The onset of the P wave before each QRS, where the wave leaves the baseline before it.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "ecg_engine/qrs_stages.h"
#include "ecg_engine/wave_stages.h"

namespace ecg_engine {

namespace {

// The baseline is looked for this far before the detected onset (samples), over a stretch of
// kQuiet samples, and ends at least kBeforeOnset samples before it.
constexpr int kLook = 50;
constexpr int kQuiet = 10;
constexpr int kBeforeOnset = 5;
// The P wave counts in a lead when its peak stands this many times above the baseline's noise.
constexpr int kAboveNoise = 3;
// The wave has left the baseline where it is this part of its height away from it.
constexpr double kLeft = 0.06;
// A hump of a notched P wave falls by this part of the wave's height within its half width.
constexpr int kHumpHalf = 20;
constexpr double kHumpFall = 0.25;

using Row = std::array<std::int32_t, kRecordSamples>;

// Where the P wave detected over [nOn, nOff] leaves the baseline in smoothed lead s: the
// quietest stretch before it that is no hump of the wave gives the baseline; going back from
// the wave's peak, the first sample within kLeft of its height of that baseline. -1 when the wave
// does not stand out of the lead's noise, or there is no room.
int LeadPOnset(const Row& s, int nOn, int nOff, int nQrsOn, int nLow) {
    const int nLast = nOn - kBeforeOnset;
    int nFirst = std::max({nOn - kLook, nLow, 2});
    if (nLast - nFirst < kQuiet + 2)
        nFirst = std::max(nLast - kQuiet - 2, 2);
    if (nLast - kQuiet < nFirst || nLast >= kRecordSamples)
        return -1;
    auto Activity = [&](int k) {
        long long n = 0;
        for (int m = k; m < k + kQuiet; ++m)
            n += std::abs(s[m + 1] - s[m]);
        return n;
    };
    // The quietest stretch starting at nFrom .. nTo (the first of equals), and its activity.
    long long nLeast = 0;
    auto Quietest = [&](int nFrom, int nTo) {
        int nBest = nFrom;
        nLeast = Activity(nFrom);
        for (int k = nFrom + 1; k <= nTo; ++k) {
            const long long n = Activity(k);
            if (n < nLeast) {
                nLeast = n;
                nBest = k;
            }
        }
        return nBest;
    };
    auto Level = [&](int k) {
        long long nSum = 0;
        for (int m = k; m < k + kQuiet; ++m)
            nSum += s[m];
        return static_cast<double>(nSum) / kQuiet;
    };
    const int nTo = std::min({nOff + 10, nQrsOn - 5, kRecordSamples});
    auto PeakAfter = [&](int nFrom, double dLevel) {
        int nPeak = nFrom;
        for (int k = nFrom; k < nTo; ++k) {
            if (std::abs(s[k] - dLevel) > std::abs(s[nPeak] - dLevel))
                nPeak = k;
        }
        return nPeak;
    };
    int nQuiet = Quietest(nFirst, nLast - kQuiet);
    double dLevel = Level(nQuiet);
    // The top of a wide P wave's first hump is as quiet as the baseline, and lies before the
    // detected onset where that fell on the second hump. A hump's top falls off on both sides:
    // toward the baseline within the hump's half width before it, and into the notch after
    // it; the baseline is then the quietest stretch before that fall.
    for (int nPass = 0; nPass < 2 && nTo - (nQuiet + kQuiet) >= 5; ++nPass) {
        const int nTop = PeakAfter(nQuiet + kQuiet, dLevel);
        const double dTop = s[nTop] - dLevel;
        const double dSide = dTop > 0 ? 1 : -1;
        // Into the notch after it (a baseline runs straight into the wave)...
        bool bNotch = false;
        for (int m = nQuiet + kQuiet; m < nTop && !bNotch; ++m)
            bNotch = (s[m] - dLevel) * dSide < -kLeft * std::abs(dTop);
        if (!bNotch)
            break;
        // ...and toward the baseline before it.
        int nFall = -1;
        for (int m = nQuiet - 1; m >= std::max(nFirst, nQuiet - kHumpHalf) && nFall < 0; --m) {
            if ((s[m] - dLevel) * dSide < -kHumpFall * std::abs(dTop))
                nFall = m;
        }
        if (nFall - kQuiet < nFirst)
            break;
        // The level before the fall is the wave's baseline only where the hump lies within the
        // wave's reach above it: no farther than the peak stands above the hump (a T wave's
        // tail that runs into the P falls far deeper).
        const long long nHumpActivity = nLeast;
        const int nBefore = Quietest(nFirst, nFall - kQuiet);
        if ((dLevel - Level(nBefore)) * dSide > std::abs(dTop)) {
            nLeast = nHumpActivity;
            break;
        }
        nQuiet = nBefore;
        dLevel = Level(nQuiet);
    }
    const int nFrom = nQuiet + kQuiet;
    if (nTo - nFrom < 5)
        return -1;
    const int nPeak = PeakAfter(nFrom, dLevel);
    const double dHeight = std::abs(s[nPeak] - dLevel);
    const double dNoise = 2.0 * static_cast<double>(nLeast) / kQuiet;
    if (dHeight < kAboveNoise * std::max(dNoise, 0.5))
        return -1;
    int k = nPeak;
    while (k > nFrom && std::abs(s[k] - dLevel) > kLeft * dHeight)
        --k;
    return k;
}

// The middle of the first nCount values (sorted in place): the mean of the two middle ones of
// an even count.
int MiddleOf(int* pValue, int nCount) {
    std::sort(pValue, pValue + nCount);
    return (pValue[(nCount - 1) / 2] + pValue[nCount / 2]) / 2;
}

}  // namespace

// The detector's onset lies where the slope energy of the wave crosses half its height: late
// or early by that energy's width, by about as much in every beat of the record. The PR of
// each beat runs from the onset of its P wave moved by that much (POnsetShift): per beat, the
// middle of the onsets of the leads that show the wave, less the detected onset; for the
// record, the middle of those over its beats. One shift for the whole record keeps the PRs of
// its beats as alike as the detector found them, which the rhythm criteria read; a shift of
// its own for each beat would add the noise of the leads' onsets to them. The wave's own
// measures (peak, height, length) stay those of the detected wave.
void RefinePWaveOnsets(CEngineData& d) {
    auto& p = d.PWave;
    const auto& t = d.Qrs;
    int N = 0;
    for (int l = 0; l < kLeads; ++l)
        N = std::max(N, std::clamp(t.LeadBeatList.nCount[l], 0, kMaxBeats));
    std::array<int, kMaxBeats> aShift{};
    int nShifts = 0;
    for (int j = 0; j < N; ++j) {
        std::array<int, kLeads> aOnset{};
        int nLeads = 0;
        int nDetected = 0;  // the same in every lead: the detector gives every lead its waves
        for (int l = 0; l < kLeads; ++l) {
            const int q = d.Detection.LeadQuality12[l];
            const int n = p.PCount[l][j];
            if ((q != LeadGoodQuality && q != LeadPoorQuality) || n < 1 ||
                j >= t.LeadBeatList.nCount[l])
                continue;
            nDetected = p.POn[l][j][n - 1];
            // The baseline before the wave lies after the one before it and after the T wave:
            // the point after the T that the P search started from.
            int nLow = n > 1 ? p.POff[l][j][n - 2] + 1 : 0;
            const int i = DetectionBeatOf(d, j);
            if (i >= 0)
                nLow = std::max(nLow, p.IsoAfterT[l][i] - kLeadIn);
            const int nFound = LeadPOnset(t.SmoothedLeads[l], nDetected, p.POff[l][j][n - 1],
                                          t.GlobalQrsOnset[j], nLow);
            if (nFound >= 0)
                aOnset[nLeads++] = nFound;
        }
        if (nLeads > 0)
            aShift[nShifts++] = MiddleOf(aOnset.data(), nLeads) - nDetected;
    }
    p.POnsetShift = nShifts > 0 ? MiddleOf(aShift.data(), nShifts) : 0;
}

}  // namespace ecg_engine
