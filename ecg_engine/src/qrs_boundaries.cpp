// Each lead's QRS onset and offset, searched outward from inside the complex.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "ecg_engine/qrs_stages.h"

namespace ecg_engine {

namespace {

// The detector's window may start inside the QRS or end inside it, or reach past it: the
// boundaries are searched this far (samples) on both sides of it.
constexpr int kOutward = 40;
// The stretch before the window whose slope tells the lead's noise (samples before the onset).
constexpr int kNoiseFrom = 60, kNoiseTo = 10;
// A slope this many samples long below the threshold is the baseline again.
constexpr int kQuietRun = 3;
// A slope that climbs this many samples on end is a wave's, not the noise's.
constexpr int kRiseIntoT = 10;

// Slope at k (two samples apart) of the lead smoothed by a mean of kMean samples, in units
// times kMean. A narrow mean: the wider the smoothing, the further it spreads a QRS's sharp
// start and end, and a filtered record's are spread already.
constexpr int kMean = 6;
std::int32_t Slope(const std::array<std::int32_t, kRecordSamples>& x, int k) {
    const int nLow = kMean / 2 + 1, nHigh = kRecordSamples - kMean / 2 - 1;
    k = std::clamp(k, nLow, nHigh);
    // The mean over x[k - 3 .. k + 2] at k + 1 less the one at k - 1.
    return std::abs(x[k + kMean / 2] + x[k + kMean / 2 - 1] - x[k - kMean / 2] -
                    x[k - kMean / 2 - 1]);
}

// The middle slope of the stretch before the window: what the lead's noise makes of the slope
// where no wave is.
std::int32_t NoiseSlope(const std::array<std::int32_t, kRecordSamples>& s, int nOnset) {
    std::array<std::int32_t, kNoiseFrom - kNoiseTo> a{};
    const int nFrom = std::max(nOnset - kNoiseFrom, 1);
    const int nTo = std::min(std::max(nOnset - kNoiseTo, nFrom + 1), kRecordSamples - 1);
    int n = 0;
    for (int k = nFrom; k < nTo && n < static_cast<int>(a.size()); ++k)
        a[n++] = Slope(s, k);
    if (n == 0)
        return 0;
    std::nth_element(a.begin(), a.begin() + n / 2, a.begin() + n);
    return a[n / 2];
}

}  // namespace

// The QRS starts where the lead's slope, followed back from the first steep part of the
// complex, has fallen to the noise of the stretch before it (or to a hundredth of the steepest
// slope) for a few samples; it ends where the slope, followed on from the last steep part, has
// fallen to twice that noise (or a twenty-fifth of the steepest slope). Both searches run from
// inside the complex outward, past the detector's window by up to kOutward samples, never into
// the neighbouring beats' windows.
void FindLeadQrsBoundaries(const std::array<std::int32_t, kRecordSamples>& s, int nOnset,
                           int nOffset, int nPrevOffset, int nNextOnset, std::int32_t& nFound,
                           std::int32_t& nFoundEnd) {
    nFound = nOnset;
    nFoundEnd = nOffset;
    const int nFirstSample = 1, nLastSample = kRecordSamples - 2;
    const int o = std::clamp(nOnset, nFirstSample, nLastSample);
    const int f = std::clamp(nOffset, nFirstSample, nLastSample);
    if (o >= f)
        return;
    std::int32_t nSteepest = 0;
    for (int k = o; k <= f; ++k)
        nSteepest = std::max(nSteepest, Slope(s, k));
    if (nSteepest == 0)
        return;
    // The steep part: slopes of a quarter of the steepest or more.
    int nFirst = o, nLast = f;
    while (4 * Slope(s, nFirst) < nSteepest)
        ++nFirst;
    while (4 * Slope(s, nLast) < nSteepest)
        --nLast;
    const double dNoise = NoiseSlope(s, o);
    const double dQuietOn = std::max(0.01 * nSteepest, 1.5 * dNoise);
    const double dQuietOff = std::max(0.03 * nSteepest, 2.0 * dNoise);

    const int nLow = std::max({nPrevOffset + 1, o - kOutward, nFirstSample});
    int nRun = 0, nStart = -1;
    for (int k = nFirst - 1; k >= nLow; --k) {
        nRun = Slope(s, k) < dQuietOn ? nRun + 1 : 0;
        if (nRun == kQuietRun) {
            nStart = k + kQuietRun;
            break;
        }
    }
    if (nStart < 0) {
        // No quiet stretch in reach: the least slope before the steep part.
        nStart = std::min(nLow, nFirst);
        for (int k = nStart; k <= nFirst; ++k) {
            if (Slope(s, k) < Slope(s, nStart))
                nStart = k;
        }
    }
    const int nHigh = std::min({nNextOnset - 1, f + kOutward, nLastSample});
    nRun = 0;
    int nEnd = -1;
    for (int k = nLast + 1; k <= nHigh; ++k) {
        nRun = Slope(s, k) < dQuietOff ? nRun + 1 : 0;
        if (nRun == kQuietRun) {
            nEnd = k - kQuietRun;
            break;
        }
    }
    if (nEnd < 0) {
        nEnd = nLast;
        for (int k = nLast; k <= nHigh; ++k) {
            if (Slope(s, k) < Slope(s, nEnd))
                nEnd = k;
        }
    }
    // Where the T wave follows at once (a fast rate, a short ST segment) the slope never falls
    // quiet: the QRS ends in the slope's trough, after which it climbs steadily into the T.
    for (int k = nLast + 1; k + kRiseIntoT <= nHigh && k < nEnd; ++k) {
        const std::int32_t g = Slope(s, k);
        if (g > Slope(s, k - 1) || g >= Slope(s, k + 1) || 5 * g >= nSteepest)
            continue;
        bool bRises = true;
        for (int m = k + 1; m <= k + kRiseIntoT && bRises; ++m)
            bRises = Slope(s, m) >= Slope(s, m - 1);
        if (bRises) {
            nEnd = k;
            break;
        }
    }
    if (nStart < nEnd) {
        nFound = nStart;
        nFoundEnd = nEnd;
    }
}

}  // namespace ecg_engine
