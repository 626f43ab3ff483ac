// Each lead's QRS onset and offset, searched outward from inside the complex.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "ecg_engine/qrs_stages.h"

namespace ecg_engine {

namespace {

using Row = std::array<std::int32_t, kRecordSamples>;

// The detector's window may start inside the QRS or end inside it, or reach past it: the
// boundaries are searched this far (samples) on both sides of it.
constexpr int kOutward = 40;
// The stretch before the window whose slope tells the lead's noise (samples before the onset).
constexpr int kNoiseFrom = 60, kNoiseTo = 10;
// The diastole before the window, as far as the previous beat: longer than a flutter cycle.
constexpr int kDiastole = 150;
// A slope this many samples long below the threshold is the baseline again.
constexpr int kQuietRun = 3;
// A slope that climbs this many samples on end is a wave's, not the noise's.
constexpr int kRiseIntoT = 10;
// The QRS's steep part: slopes of this share of the steepest or more.
constexpr int kSteepShare = 4;
// A wave is slower than the QRS when its slope stays below this share of the steepest.
constexpr int kSlowShare = 10;
// A wave that runs into the QRS at a steady slope below this share of the steepest is another.
constexpr int kSteadyShare = 15;

// Slope at k (two samples apart) of the lead smoothed by a mean of kMean samples, in units
// times kMean. A narrow mean: the wider the smoothing, the further it spreads a QRS's sharp
// start and end.
constexpr int kMean = 6;
std::int32_t SignedSlope(const Row& x, int k) {
    const int nLow = kMean / 2 + 1, nHigh = kRecordSamples - kMean / 2 - 1;
    k = std::clamp(k, nLow, nHigh);
    // The mean over x[k - 3 .. k + 2] at k + 1 less the one at k - 1.
    return x[k + kMean / 2] + x[k + kMean / 2 - 1] - x[k - kMean / 2] - x[k - kMean / 2 - 1];
}
std::int32_t Slope(const Row& x, int k) {
    return std::abs(SignedSlope(x, k));
}

// The middle slope of the stretch before the window: what the lead's noise makes of the slope
// where no wave is.
std::int32_t NoiseSlope(const Row& x, int nOnset) {
    std::array<std::int32_t, kNoiseFrom - kNoiseTo> a{};
    const int nFrom = std::max(nOnset - kNoiseFrom, 1);
    const int nTo = std::min(std::max(nOnset - kNoiseTo, nFrom + 1), kRecordSamples - 1);
    int n = 0;
    for (int k = nFrom; k < nTo && n < static_cast<int>(a.size()); ++k)
        a[n++] = Slope(x, k);
    if (n == 0)
        return 0;
    std::nth_element(a.begin(), a.begin() + n / 2, a.begin() + n);
    return a[n / 2];
}

// The steepest slope of the stretch before the window, from nFrom on (by default the noise
// stretch): the lead's P or flutter waves, or its noise, at their fastest.
std::int32_t SteepestBefore(const Row& x, int nOnset, int nFrom = -1) {
    nFrom = std::max(nFrom < 0 ? nOnset - kNoiseFrom : nFrom, 1);
    const int nTo = std::min(std::max(nOnset - kNoiseTo, nFrom + 1), kRecordSamples - 1);
    std::int32_t nSteepest = 0;
    for (int k = nFrom; k < nTo; ++k)
        nSteepest = std::max(nSteepest, Slope(x, k));
    return nSteepest;
}

// The boundary where the slope, followed from nFrom in direction nStep (-1 back, +1 on) up to
// nLimit, has stayed below dQuiet for kQuietRun samples: the sample next to that quiet run on
// the complex's side; -1 when there is none.
int QuietBoundary(const Row& x, int nFrom, int nLimit, int nStep, double dQuiet) {
    int nRun = 0;
    for (int k = nFrom; nStep * (nLimit - k) >= 0; k += nStep) {
        nRun = Slope(x, k) < dQuiet ? nRun + 1 : 0;
        if (nRun == kQuietRun)
            return k - nStep * kQuietRun;
    }
    return -1;
}

// The first trough of the slope from nFrom on in direction nStep, before nStop, after which the
// slope climbs steadily for kRiseIntoT samples, within nLimit, into a wave slower than the QRS's
// steep part; -1 when there is none. Where the lead turns back at the trough (bTurnSlow), the
// wave must be slower still, a T's: an S wave that returns to the baseline at a fifth of the
// QRS's steepest slope (a slurred S) is the QRS's own.
int SlowWaveTrough(const Row& x, int nFrom, int nStop, int nLimit, int nStep,
                   std::int32_t nSteepest, bool bTurnSlow = false) {
    for (int k = nFrom;
         nStep * (nStop - k) > 0 && nStep * (nLimit - (k + nStep * kRiseIntoT)) >= 0;
         k += nStep) {
        const std::int32_t g = Slope(x, k);
        if (g > Slope(x, k - nStep) || g >= Slope(x, k + nStep) || 5 * g >= nSteepest)
            continue;
        bool bRises = true;
        for (int m = 1; m <= kRiseIntoT && bRises; ++m)
            bRises = Slope(x, k + nStep * m) >= Slope(x, k + nStep * (m - 1));
        const std::int32_t nWave = SignedSlope(x, k + nStep * kRiseIntoT);
        const bool bTurns = (SignedSlope(x, k - nStep) < 0) != (nWave < 0);
        const int nShare = bTurnSlow && bTurns ? kSlowShare : kSteepShare;
        if (bRises && nShare * std::abs(nWave) < nSteepest)
            return k;
    }
    return -1;
}

// The search back from the steep part may run through a dip in the slope into a slow wave that
// abuts the QRS without a quiet stretch between (a P wave straight before a delta wave): where
// [nStart, nFirst] holds a stretch of at least kSlowSpan samples of such a wave before a dip
// deeper than a third of its slope, the QRS starts at the dip.
int StartAfterSlowWave(const Row& x, int nStart, int nFirst, std::int32_t nSteepest,
                       double dQuiet) {
    constexpr int kSlowSpan = 10;
    if (nFirst - nStart < 2 * kQuietRun)
        return nStart;
    int nDip = nFirst;
    for (int k = nFirst; k > nStart; --k) {
        if (Slope(x, k) < Slope(x, nDip))
            nDip = k;
    }
    std::int32_t nWave = 0;
    for (int k = nStart; k < nDip; ++k)
        nWave = std::max(nWave, Slope(x, k));
    const bool bSlowWave =
        nWave > dQuiet && kSlowShare * nWave < nSteepest && nDip - nStart >= kSlowSpan;
    return bSlowWave && 3 * Slope(x, nDip) < nWave ? nDip : nStart;
}

// A wave far slower than the QRS that runs into it at a steady slope, above the noise, for at
// least kSlowSpan samples (a flutter wave, a delta wave) is no part of the QRS's own start: the
// QRS starts at the foot of the slope's climb from it. A QRS's own start climbs from the
// baseline at an ever steeper slope. Whether such a wave is a delta wave, the leads and beats
// together tell later.
int StartAfterSteadyWave(const Row& x, int nStart, int nFirst, std::int32_t nSteepest,
                         double dQuiet) {
    constexpr int kSlowSpan = 15;
    // The stretch nearest the steep part that holds such a wave: the QRS starts at its end.
    for (int nFoot = nFirst - 1; nFoot - kSlowSpan + 1 > nStart; --nFoot) {
        std::int32_t nLow = Slope(x, nFoot), nHigh = nLow;
        for (int k = nFoot - kSlowSpan + 1; k < nFoot; ++k) {
            nLow = std::min(nLow, Slope(x, k));
            nHigh = std::max(nHigh, Slope(x, k));
        }
        if (nLow >= dQuiet && 2 * nHigh <= 3 * nLow && kSteadyShare * nHigh < nSteepest)
            return nFoot;
    }
    return nStart;
}

// A lead that stands this far off its level before the QRS (units; the band the turning points
// are judged in) is in a wave, not on the ST segment.
constexpr int kOffBaseline = 41;

// The lead's level about k: the mean the slope is taken on, times kMean.
std::int32_t Level(const Row& x, int k) {
    k = std::clamp(k, kMean / 2, kRecordSamples - kMean / 2);
    std::int32_t n = 0;
    for (int j = k - kMean / 2; j < k + kMean / 2; ++j)
        n += x[j];
    return n;
}

// The lead's level over the stretch just before the QRS starts at nStart, times kMean.
std::int32_t LevelBefore(const Row& x, int nStart) {
    constexpr int kSpan = 10;
    std::int64_t n = 0;
    for (int k = nStart - kSpan; k <= nStart; ++k)
        n += Level(x, k);
    return static_cast<std::int32_t>(n / (kSpan + 1));
}

// Where the slope fell quiet at nEnd while the lead stood off its level before the QRS, nBase,
// and within kRiseIntoT samples of the wave's peak it turns back towards that level, the search
// stopped in a broad last wave (a slurred S, a terminal R'): at its rounded peak, or at a
// shoulder or notch on its way back. The wave's return is the QRS's own. It ends where the lead
// regains nBase, or where its slope falls to an eighth of the return's steepest and does not
// climb again at the QRS's pace while the lead is still off its level. A J point is no wave's
// peak: a lead that comes back to an ST segment off the baseline goes on along it or away from
// the baseline. A return below a tenth of the QRS's steepest slope is a T's, one no steeper
// than the lead's waves before the QRS (nAtrial) a flutter wave's. nEnd itself where there is
// no such turn.
int TerminalWaveEnd(const Row& x, int nStart, int nEnd, int nHigh, std::int32_t nBase,
                    std::int32_t nSteepest, std::int32_t nAtrial, std::int32_t nDiastole,
                    double dQuiet) {
    // Whether the lead at k stands off its level on side nSign.
    auto OffLevel = [&](int k, int nSign) {
        return nSign * (Level(x, k) - nBase) >= kMean * kOffBaseline;
    };
    // Whether a return from side nSign that paused at k (a notch, a shoulder) climbs again at
    // the QRS's pace, above the noise and well steeper than any wave of the diastole before the
    // QRS (a T, a P, a flutter wave, whose own trough would pause the lead as well), within two
    // turns of a wave while the lead stays off its level: the pause lies inside the wave.
    auto QrsPace = [&](std::int32_t g) { return kSlowShare * g >= nSteepest && g > nAtrial; };
    auto ClimbsAgain = [&](int k, int nSign) {
        for (int j = k + 1; j <= std::min(k + 2 * kRiseIntoT, nHigh); ++j) {
            if (!OffLevel(j, nSign))
                return false;
            const std::int32_t g = -nSign * SignedSlope(x, j);
            if (QrsPace(g) && g >= dQuiet && 2 * g > 3 * nDiastole)
                return true;
        }
        return false;
    };
    // The wave's side: the way the lead went into the quiet stretch; but where the slope there
    // already leans back while the lead stands off its level and climbs on back later, the
    // search stopped at a pause in the wave's return: the side the lead stands on.
    int nSign = SignedSlope(x, nEnd) > 0 ? 1 : -1;
    if (OffLevel(nEnd, -nSign) && ClimbsAgain(nEnd, -nSign))
        nSign = -nSign;
    // Its peak: the farthest the lead goes that way within reach of the quiet stretch, back as
    // far as the lead stays in the wave (a notch's first trough) and on.
    int nPeak = nEnd;
    for (int k = nEnd; k >= std::max(nEnd - kRiseIntoT, nStart) && OffLevel(k, nSign); --k) {
        if (nSign * (Level(x, k) - Level(x, nPeak)) > 0)
            nPeak = k;
    }
    for (int k = nEnd; k <= std::min(nEnd + kRiseIntoT, nHigh); ++k) {
        if (nSign * (Level(x, k) - Level(x, nPeak)) > 0)
            nPeak = k;
    }
    if (!OffLevel(nPeak, nSign))
        return nEnd;
    // A last wave of the QRS follows one on the other side of the baseline (an S an R, an R' an
    // S); a wave after a larger one on its own side, the lead having come back between them, is
    // the T's or the next P's. Where the lead stayed off its level between them, they are one
    // notched wave.
    int nBefore = nPeak - 1;
    bool bCameBack = false;
    while (nBefore >= nStart && nSign * (Level(x, nBefore) - nBase) > -kMean * kOffBaseline) {
        bCameBack = bCameBack || !OffLevel(nBefore, nSign);
        if (bCameBack && nSign * (Level(x, nBefore) - Level(x, nPeak)) > 0)
            break;
        --nBefore;
    }
    if (nBefore < nStart || nSign * (Level(x, nBefore) - nBase) > -kMean * kOffBaseline)
        return nEnd;
    bool bTurns = false;
    for (int k = nPeak + 1; k <= std::min(nPeak + kRiseIntoT, nHigh) && !bTurns; ++k)
        bTurns = -nSign * SignedSlope(x, k) >= dQuiet;
    if (!bTurns && !ClimbsAgain(nPeak, nSign))
        return nEnd;
    std::int32_t nReturn = 0;
    for (int k = nPeak + 1; k <= nHigh; ++k) {
        const std::int32_t g = -nSign * SignedSlope(x, k);
        const bool bBack = nSign * (Level(x, k) - nBase) <= 0;
        if (bBack ||
            (nReturn > dQuiet && 8 * g < nReturn && !(OffLevel(k, nSign) && ClimbsAgain(k, nSign))))
            return QrsPace(nReturn) ? k : nEnd;
        nReturn = std::max(nReturn, g);
    }
    return nEnd;
}

}  // namespace

// The QRS starts where the lead's slope, followed back from the first steep part of the
// complex, has fallen to the noise of the stretch before it (or to 1/125 of the steepest
// slope) for a few samples; it ends where the slope, followed on from the last steep part, has
// fallen to twice that noise (or three hundredths of the steepest slope). Both searches run
// from inside the complex outward, past the detector's window by up to kOutward samples, never
// into the neighbouring beats' windows.
void FindLeadQrsBoundaries(const Row& s, int nOnset, int nOffset, int nPrevOffset, int nNextOnset,
                           std::int32_t& nFound, std::int32_t& nFoundEnd) {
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
    int nFirst = o, nLast = f;
    while (kSteepShare * Slope(s, nFirst) < nSteepest)
        ++nFirst;
    while (kSteepShare * Slope(s, nLast) < nSteepest)
        --nLast;
    const double dNoise = NoiseSlope(s, o);
    const double dQuietOn = std::max(0.008 * nSteepest, 1.5 * dNoise);
    const double dQuietOff = std::max(0.03 * nSteepest, 2.0 * dNoise);

    const int nLow = std::max({nPrevOffset + 1, o - kOutward, nFirstSample});
    int nStart = QuietBoundary(s, nFirst - 1, nLow, -1, dQuietOn);
    if (nStart < 0) {
        // No quiet stretch in reach: the least slope before the steep part.
        nStart = std::min(nLow, nFirst);
        for (int k = nStart; k <= nFirst; ++k) {
            if (Slope(s, k) < Slope(s, nStart))
                nStart = k;
        }
    }
    const int nHigh = std::min({nNextOnset - 1, f + kOutward, nLastSample});
    int nEnd = QuietBoundary(s, nLast + 1, nHigh, +1, dQuietOff);
    bool bWaveFollowed = false;
    if (nEnd >= 0) {
        const int nQuiet = nEnd;
        nEnd = TerminalWaveEnd(
            s, nStart, nEnd, nHigh, LevelBefore(s, nStart), nSteepest, SteepestBefore(s, o),
            SteepestBefore(s, o, std::max(nPrevOffset + 1, o - kDiastole)), dQuietOff);
        bWaveFollowed = nEnd != nQuiet;
    }
    if (nEnd < 0) {
        nEnd = nLast;
        for (int k = nLast; k <= nHigh; ++k) {
            if (Slope(s, k) < Slope(s, nEnd))
                nEnd = k;
        }
    }
    // Where a slow wave abuts the QRS (the T at a fast rate or after a short ST segment, a P
    // wave straight before a delta wave) the slope never falls quiet between them: the QRS ends
    // or starts in the slope's trough, from which it climbs steadily into the other wave. A
    // broad last wave's return, followed to its end, is no such wave.
    const int nTroughAfter =
        bWaveFollowed ? -1 : SlowWaveTrough(s, nLast + 1, nEnd, nHigh, +1, nSteepest, true);
    if (nTroughAfter >= 0)
        nEnd = nTroughAfter;
    const int nTroughBefore = SlowWaveTrough(s, nFirst - 1, nStart, nLow, -1, nSteepest);
    if (nTroughBefore >= 0)
        nStart = nTroughBefore;
    nStart = std::max(nStart, StartAfterSlowWave(s, nStart, nFirst, nSteepest, dQuietOn));
    nStart = std::max(nStart, StartAfterSteadyWave(s, nStart, nFirst, nSteepest, dQuietOn));
    if (nStart < nEnd) {
        nFound = nStart;
        nFoundEnd = nEnd;
    }
}

int SmallWaveFlankEnd(const Row& s, int nPeak, int nKind, int nLimit, int nStep) {
    // From the peak of a first or last wave of 40 ms to the baseline.
    constexpr int kFlank = 20;
    // Away from a peak (nKind 1) the lead falls, away from a trough it rises; the slope right at
    // the turning point may still lean either way.
    const int nAway = nKind > 0 ? -nStep : nStep;
    std::int32_t nSteepest = 0;
    for (int k = nPeak; nStep * (nLimit - k) >= 0 && std::abs(k - nPeak) <= kFlank; k += nStep) {
        const std::int32_t g = nAway * SignedSlope(s, k);
        if (nSteepest > 0 && 8 * g < nSteepest)
            return k;
        nSteepest = std::max(nSteepest, g);
    }
    return -1;
}

}  // namespace ecg_engine
