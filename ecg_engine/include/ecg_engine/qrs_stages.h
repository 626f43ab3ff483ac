#pragma once
// Steps of the detection stage (lead quality, QRS windows, beat list) and of the QRS
// recognition stage (turning points, complex types, waves, beat measures). Each returns 0
// unless said otherwise; the stage drivers are in stages.h.
#include <cstdint>

#include "ecg_engine/engine_data.h"

namespace ecg_engine {

// Lead quality and detection.
int ComputeSquaredSlope(CEngineData& d);  // -1 when every lead is without signal
int BuildQrsFeatureSignal(CEngineData& d);
int DetectQrsWindows(CEngineData& d);
int DetectAndRefineQrsWindows(CEngineData& d);
// After the long-window pass: each lead scanned and refined once more at half its
// threshold; windows that overlap none of the lead's own are added (wide beats whose
// feature peak stays below the full threshold).
int AddLowThresholdWindows(CEngineData& d);
// QRS complexes a wave is judged beside: the first nCount starts and ends (detection frame),
// in time order.
struct SQrsSpans {
    const BeatTable& aStart;
    const BeatTable& aEnd;
    int nCount;
    // The record's typical interval between beats (samples), which sets how long a T wave
    // lasts; 0: that of these complexes (TypicalInterval).
    std::int64_t nTypical = 0;
};
// The typical interval between the complexes: the median of their intervals (the shorter
// middle one of an even count), which neither pauses nor premature beats move; 0 for fewer
// than two.
std::int64_t TypicalInterval(const SQrsSpans& qrs);
// The last of the complexes that starts before nFrom; -1 when none does.
int LastComplexBefore(const SQrsSpans& qrs, int nFrom);
// Whether lead r's wave over [nFrom, nTo] (detection frame) lies in the T wave of the last of
// the complexes that starts before it (of a beat before the record when none does) and is no
// more than the T waves the lead shows after the other complexes. It lies in that T wave when
// it starts before the T wave's end: the expected QT at the typical rate after the QRS's start,
// later by as much as the QRS is wider than 100 ms. Over the same stretch after each other
// complex (anywhere in its T wave where the wave has no complex before it), before the next
// complex, the lower quartile of their steepest slopes and that of their swings must reach two
// thirds of the wave's own, and most complexes must show that stretch. A T wave follows every
// beat; a beat that falls on it adds a steep, large deflection of its own, and a beat that
// follows only some of them leaves the stretch after the others quiet.
bool IsLikeTheTWaves(const CEngineData& d, int r, int nFrom, int nTo, const SQrsSpans& qrs);
// Whether lead r's wave over [nFrom, nTo] is a T wave there: like the T waves after the
// complexes of qrs (IsLikeTheTWaves), or the T wave of the QRS over [nPrevFrom, nPrevTo] (-1:
// none before): less steep than that QRS and twice as slow to swing through its amplitude
// where it starts, or its energy peaks, within 360 ms of that QRS's start or energy; or, its
// energy peaking that near, less than half as steep.
bool IsTWaveInLead(const CEngineData& d, int r, int nFrom, int nTo, int nPrevFrom, int nPrevTo,
                   const SQrsSpans& qrs);
// Whether lead r holds a beat over [nFrom, nTo] (detection frame) under the lowered threshold:
// its feature reaches half the lead's detection threshold, it is no baseline step and no T
// wave (IsTWaveInLead).
bool IsLowThresholdBeat(const CEngineData& d, int r, int nFrom, int nTo, int nPrevFrom, int nPrevTo,
                        const SQrsSpans& qrs);
int RefineQrsWindows(CEngineData& d);
// -1 when no lead is left of good quality. A window that the other leads do not confirm and
// that is the lead's own T wave (IsTWaveInLead beside the lead's confirmed windows) is dropped
// without counting against the lead: a tall T wave is no loose electrode.
int CheckLeadAgreement(CEngineData& d);

// Beat list.
int GroupBeats(CEngineData& d);  // -1 when the beats do not fit the beat list
int CleanBeatList(CEngineData& d);
// Removes beat i of the detection list; the later beats move down one place.
void RemoveDetectionBeat(CEngineData& d, int i);
int DeriveOutputLeads(CEngineData& d);
// The ratings of the eight recorded leads spread over the twelve output leads.
void MapRatingsToLeads(const std::array<std::int32_t, kIndependentLeads>& aRating,
                       std::array<std::int32_t, kLeads>& aLead);
// The picks of the stages: the values sorted in descending order, then the value nShift
// places after the n/2-th (n even) or (n+1)/2-th (n odd); the first value when n < 3, 0 for an
// empty list.
std::int32_t PickFromWorkList(SWorkList& list, int nShift);
// The same pick on the first nCount values of an array (sorted in place).
std::int32_t PickFromValues(std::int32_t* pValue, int nCount, int nShift);
// Pick of the beat grouping: the n/2-th or (n+1)/2-th itself.
std::int32_t MedianOfWorkLists(SWorkList& list);

// QRS recognition.
// Index in the detection list of the beat that the leads' beat b came from; -1 when none.
int DetectionBeatOf(const CEngineData& d, int b);
// Lists each lead's beats with its own QRS onset and offset (FindLeadQrsBoundaries from the
// detector's window), the smoothed leads, the baselines and the turning points between them.
int BuildExtremumLists(CEngineData& d);
// One lead's QRS onset and offset (analysis frame) on its row s (freed of its baseline only),
// searched from inside the detector's window [nOnset, nOffset] outward, never into the
// neighbouring beats' windows (nPrevOffset, nNextOnset); the window itself where the lead
// shows no slope in it.
void FindLeadQrsBoundaries(const std::array<std::int32_t, kRecordSamples>& s, int nOnset,
                           int nOffset, int nPrevOffset, int nNextOnset, std::int32_t& nFound,
                           std::int32_t& nFoundEnd);
// Where the outer flank of a small first (nStep -1) or last (+1) wave of the QRS ends on the
// lead's row s, followed outward from the wave's turning point at nPeak (nKind 1 a peak, -1 a
// trough), never past nLimit: where the slope falls to an eighth of the flank's steepest or
// turns; -1 when the flank runs on further than a QRS's first or last wave can (the tail of a
// P or T wave).
int SmallWaveFlankEnd(const std::array<std::int32_t, kRecordSamples>& s, int nPeak, int nKind,
                      int nLimit, int nStep);
int PruneExtrema(CEngineData& d);
int ClassifyComplexShape(CEngineData& d);
int RefineQrsBoundaries(CEngineData& d);
int ComputeGlobalQrsBoundaries(CEngineData& d);
// Picks of the global boundaries: the onset one place below the middle of the descending
// order, the offset one place above it; the first values when n < 3.
void PickGlobalBoundaries(SWorkList& onsets, SWorkList& offsets, std::int32_t& nOnset,
                          std::int32_t& nOffset);
int MeasureQrsWaves(CEngineData& d);
void ValidateQrsWave(CEngineData& d, int nWaveBit, int nLead, int nBeat);
void CloseWaveGaps(CEngineData& d, int nLead, int nBeat);
int ComputeQrsBeatMeasures(CEngineData& d);
// Pick of the beat measures: one place below the middle of the descending order (m/2+1-th
// for m even, (m+1)/2+1-th for m odd); the first value when m < 3, 0 for an empty list.
// The pick is also left in the list's count.
std::int32_t MedianOfList(SWorkList& list);
// Frontal axis in whole degrees from the values of leads I, II and III.
std::int32_t AxisFromLimbLeads(std::int64_t nI, std::int64_t nII, std::int64_t nIII);

}  // namespace ecg_engine
