/*
 * Builds and resets the engine's per-record state. CreateEngineData returns a default-initialised
 * data block tagged with its variant. InitAnalysis returns that block to the start state before an
 * analysis: it clears the analysis rows and the baseline flag, then calls each table reset in
 * turn. The large tables are copied from function-local static presets that are built once, on the
 * first call, so the missing-value marks of the wave tables are set only once.
 */
#include "ecg_engine/engine_data.h"

#include <algorithm>

namespace ecg_engine {

// Both tables follow the lead index order; kLeadLabels holds the same names right-aligned to three
// characters for column output.
const char* const kLeadNames[kLeads] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                        "V1", "V2", "V3",  "V4",  "V5",  "V6"};
const char* const kLeadLabels[kLeads] = {"  I", " II", "III", "aVR", "aVL", "aVF",
                                         " V1", " V2", " V3", " V4", " V5", " V6"};
// Gives, for each input row in order, the lead index that row holds.
const int kInputRowLead[kIndependentLeads] = {LeadI,  LeadII, LeadV1, LeadV2,
                                              LeadV3, LeadV4, LeadV5, LeadV6};

std::unique_ptr<CEngineData> CreateEngineData(EEngineVariant variant) {
    auto d = std::make_unique<CEngineData>();
    d->Variant = variant;
    return d;
}

void SetupFilterSwitches(CEngineData& d) {
    d.DetectionFlag = 1;
}

// The detection and QRS tables are about a megabyte each: copy from one preset instance
// instead of building a temporary on the stack.
void ResetDetectionTables(CEngineData& d) {
    // Value-initialised on the first call only; each later reset is a plain copy.
    static const SDetectionTables s_preset{};
    d.Detection = s_preset;
}

void ResetQrsTables(CEngineData& d) {
    static const SQrsTables s_preset{};
    d.Qrs = s_preset;
}

// The wave tables are large too: copy from preset instances as well.
void ResetPWaveTables(CEngineData& d) {
    // The lambda runs once and marks the P axes as not found, so a reset record never reports an
    // axis of 0.
    static const SPWaveTables s_preset = [] {
        SPWaveTables t{};
        t.Paxis.fill(MissingValue);
        t.RecordPAxis = MissingValue;
        return t;
    }();
    d.PWave = s_preset;
}

void ResetTOffsetTables(CEngineData& d) {
    static const STOffsetTables s_preset = [] {
        STOffsetTables t{};
        t.TOffset.fill(MissingValue);
        t.Taxis.fill(MissingValue);
        t.RecordTAxis = MissingValue;
        return t;
    }();
    d.TWave = s_preset;
}

void ResetMeasurementTables(CEngineData& d) {
    d.BeatCount = 0;
    d.HeartRate = 0;
    static const SMeasurementTables s_preset{};
    // The preset is all zeros, so the four axis tables are marked missing after the copy, on every
    // reset.
    d.Measurements = s_preset;
    auto& m = d.Measurements;
    m.Paxis.fill(MissingValue);
    m.Raxis.fill(MissingValue);
    m.Raxis60.fill(MissingValue);
    m.Taxis.fill(MissingValue);
    // Intervals start at 0, the three axes as not found.
    m.GlobalMeasurements = {0, 0, 0, 0, 0, MissingValue, MissingValue, MissingValue};
}

void ResetFinishTables(CEngineData& d) {
    // Besides clearing the tables, the statement count drops to 0 and every text buffer is zeroed,
    // so no text of an earlier record survives.
    d.Finish = SFinishTables{};
    d.ResultStatements.nCount = 0;
    for (auto& s : d.ResultStatements.aText)
        s.fill('\0');
}

// Always returns 0; the tables it resets are the start state that every later stage reads.
int InitAnalysis(CEngineData& d) {
    for (auto& row : d.AnalysisLeads)
        row.fill(0);
    d.bBaselineLeadsKept = false;
    SetupFilterSwitches(d);
    ResetDetectionTables(d);
    ResetQrsTables(d);
    ResetPWaveTables(d);
    ResetTOffsetTables(d);
    ResetMeasurementTables(d);
    ResetFinishTables(d);
    d.PWave.nCounter = 0;
    d.Rhythm = SRhythmTables{};
    for (auto& s : d.RhythmStatementSlots)
        s.fill('\0');
    for (auto& s : d.WaveformStatementSlots)
        s.fill('\0');
    d.RhythmStatementLevels.fill(0);
    d.WaveformStatementLevels.fill(0);
    return 0;
}

}  // namespace ecg_engine
