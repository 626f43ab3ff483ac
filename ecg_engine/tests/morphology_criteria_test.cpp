// The waveform criteria on representative measures filled by hand: each criterion's
// boundary pairs as tables, pre-excitation beat by beat, infarction and repolarisation rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ecg_engine/statement_tables.h"
#include "morphology_fixture.h"
#include "record_fixture.h"
#include "testsupport/testsupport.h"

using namespace ecg_engine;
using namespace morphology_test;

namespace {

// One boundary case: the setup, the finding read back and its expected value.
struct SCase {
    // Printed with every failing expectation, so a broken boundary names its own case instead of a
    // table index.
    const char* pszName;
    // Runs on a fresh normal record before the criteria stage. It should change only the few
    // measures its case is about, so that the expected value turns on that boundary alone.
    SetupFn setup;
    // A pointer to a Findings member. One table can check a different finding in each row, read
    // back through `.*` on MorphologyFindings.
    std::int32_t Findings::*pFinding;
    // 1 when the criteria must raise the finding, 0 when they must leave it unset or clear it.
    int nExpected;
};

// Each case builds its own NormalRecord, so no setup leaks into the next row. The setup must run
// before RunCriteria. Swapping the two calls would grade an untouched record. EXPECT_EQ rather
// than ASSERT lets every row report, not just the first failure.
void RunCases(const std::vector<SCase>& cases) {
    for (const auto& c : cases) {
        auto d = NormalRecord();
        c.setup(*d);
        RunCriteria(*d);
        EXPECT_EQ(d->Morphology.MorphologyFindings.*(c.pFinding), c.nExpected) << c.pszName;
    }
}

// Gives every listed lead the same QRS sum. Leads not listed keep the normal record's value, which
// the tables rely on to stay above the low-voltage bounds.
void SetSum(CEngineData& d, std::initializer_list<int> leads, int nSum) {
    for (int l : leads)
        L(d, l).sumQRS = nSum;
}

// QS complexes (type 16) in the given leads' representative beats.
void SetQs(CEngineData& d, std::initializer_list<int> leads) {
    // Writes only column 5 of each lead's QrsType row. Every other column keeps what NormalRecord
    // left there.
    for (int l : leads)
        d.Measurements.QrsType[l][5] = 16;
}

// A pathological Q: 40 ms, deeper than a quarter of R.
void SetQ(CEngineData& d, std::initializer_list<int> leads, int nQa = -400, int nQd = 40) {
    // Lets the infarction and repolarisation cases make a Q in chosen leads. A caller can pass a
    // shallower amplitude (-150, -100) or a longer duration (101) to test one limit at a time.
    for (int l : leads) {
        L(d, l).QA = nQa;
        L(d, l).QD = nQd;
        // R is fixed at 300 so the default Q of -400 is deeper than R/4 = 75. A caller that raises
        // RA afterwards can test the R-to-Q ratio, e.g. RA 1600 = 4 × 400.
        L(d, l).RA = 300;
    }
}

}  // namespace

// Each pair of rows sits one unit on either side of a threshold. For limb voltage the bound is 500
// on the size of the sum in I, II and III. For chest voltage it is 1000 across V1 to V6.
TEST(MorphologyVoltageAxis, BoundaryPairs) {
    using F = Findings;
    RunCases({
        {"limb 499",
         [](CEngineData& d) {
             // All three limb sums at 499, one under the bound: low limb voltage is expected.
             SetSum(d, {LeadI, LeadII, LeadIII}, 499);
         },
         &F::LowVoltageLimb, 1},
        {"limb 500 in I",
         [](CEngineData& d) {
             SetSum(d, {LeadI, LeadII, LeadIII}, 499);
             L(d, LeadI).sumQRS = 500;
         },
         &F::LowVoltageLimb, 0},
        {"limb -499",
         [](CEngineData& d) {
             // A negative sum of -499 is still low, so the size of the sum is compared, not its
             // sign.
             SetSum(d, {LeadI, LeadII, LeadIII}, -499);
         },
         &F::LowVoltageLimb, 1},
        {"limb -500 in I",
         [](CEngineData& d) {
             SetSum(d, {LeadI, LeadII, LeadIII}, -499);
             L(d, LeadI).sumQRS = -500;
         },
         &F::LowVoltageLimb, 0},
        {"aVR..aVF take no part",
         [](CEngineData& d) {
             SetSum(d, {LeadI, LeadII, LeadIII}, 100);
             // aVR, aVL and aVF at 5000 do not lift the finding. Only I, II and III are read.
             SetSum(d, {LeadAVR, LeadAVL, LeadAVF}, 5000);
         },
         &F::LowVoltageLimb, 1},
        {"chest 999",
         [](CEngineData& d) {
             // Every chest lead one under 1000.
             SetSum(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, 999);
         },
         &F::LowVoltageChest, 1},
        {"chest 1000 in V6",
         [](CEngineData& d) {
             // V6 is left at the normal record's sum, and that single lead is expected to clear
             // chest low voltage.
             SetSum(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5}, 999);
         },
         &F::LowVoltageChest, 0},
        {"both: QRS",
         [](CEngineData& d) {
             // Limb and chest both low. The next three rows use this same setup.
             SetSum(d, {LeadI, LeadII, LeadIII}, 400);
             // Chest sums of 900 sit under the 1000 chest bound, so both groups qualify at once.
             SetSum(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, 900);
         },
         &F::LowVoltageQrs, 1},
        {"both: no limb",
         [](CEngineData& d) {
             // With both groups low, the limb finding is expected to give way to the combined QRS
             // finding.
             SetSum(d, {LeadI, LeadII, LeadIII}, 400);
             SetSum(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, 900);
         },
         &F::LowVoltageLimb, 0},
        {"both: no chest",
         [](CEngineData& d) {
             // The chest finding is likewise cleared when the combined one is raised.
             SetSum(d, {LeadI, LeadII, LeadIII}, 400);
             SetSum(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, 900);
         },
         &F::LowVoltageChest, 0},
    });
    // An angle and the single axis finding it must raise. nullptr means none of the four may be
    // set: -180, 181 and MissingValue all fall in that case.
    struct {
        int a;
        std::int32_t F::*pFinding;
    } axes[] = {{-30, &F::AxisNormal},    {-31, &F::AxisLeft},       {100, &F::AxisNormal},
                {101, &F::AxisRight},     {180, &F::AxisRight},      {-90, &F::AxisLeft},
                {-91, &F::AxisNorthwest}, {-179, &F::AxisNorthwest}, {-180, nullptr},
                {181, nullptr},           {MissingValue, nullptr}};
    // Each angle gets its own record, so a flag from one angle cannot carry into the next.
    for (const auto& c : axes) {
        auto d = NormalRecord();
        // Only the median axis changes. Every other measure stays normal.
        RM(*d).MedianRaxis = c.a;
        RunCriteria(*d);
        const auto& f = d->Morphology.MorphologyFindings;
        // Summing the four flags checks that exactly one is raised. If two ranges overlapped at an
        // edge such as -30/-31, 100/101 or -90/-91, the sum would be 2 and the check would fail.
        const int nSet = f.AxisNormal + f.AxisLeft + f.AxisRight + f.AxisNorthwest;
        EXPECT_EQ(nSet, c.pFinding ? 1 : 0) << c.a;
        // Which flag is set is only checked when one is expected. For out-of-range angles the zero
        // sum is enough.
        if (c.pFinding) {
            EXPECT_EQ(f.*(c.pFinding), 1) << c.a;
        }
    }
}

// The atrial rows show where each bound sits. RAE needs PA(II) ≥ 268 or PA(aVF) ≥ 260. LAE needs
// PD(II) ≥ 108 with PA(V1) ≤ -102. The ventricular rows vary one term of the RVH score, or one LVH
// voltage sum, at a time.
TEST(MorphologyHypertrophy, BoundaryPairs) {
    using F = Findings;
    // A right ventricular pattern of score 3: tall R in V1, deep S in V5, right axis.
    const SetupFn rvh = [](CEngineData& d) {
        // V1 gives criterion a: R 1000 over S 200, with a sum of 1200.
        L(d, LeadV1).sumQRS = 1200;
        L(d, LeadV1).RA = 1000;
        L(d, LeadV1).SA = -200;
        // V5 gives criterion b: |S| 1000 is more than 0.8 × R 500 = 400.
        L(d, LeadV5).RA = 500;
        L(d, LeadV5).SA = -1000;
        // An axis of 120 gives the third point of the score.
        RM(d).MedianRaxis = 120;
    };
    RunCases({
        {"PA(II) 268", [](CEngineData& d) { L(d, LeadII).PA = 268; }, &F::RightAtrialEnlargement,
         1},
        {"PA(II) 267, aVF 259",
         [](CEngineData& d) {
             // 267 in II and 259 in aVF are each one short, so neither lead raises RAE.
             L(d, LeadII).PA = 267;
             L(d, LeadAVF).PA = 259;
         },
         &F::RightAtrialEnlargement, 0},
        {"PA(aVF) 260", [](CEngineData& d) { L(d, LeadAVF).PA = 260; }, &F::RightAtrialEnlargement,
         1},
        {"LAE 108/-102",
         [](CEngineData& d) {
             // 108 ms in II together with -102 in V1: both LAE limits are met exactly.
             L(d, LeadII).PD = 108;
             L(d, LeadV1).PA = -102;
         },
         &F::LeftAtrialEnlargement, 1},
        {"LAE 107",
         [](CEngineData& d) {
             // PD one short at 107 clears LAE although V1 still qualifies.
             L(d, LeadII).PD = 107;
             L(d, LeadV1).PA = -102;
         },
         &F::LeftAtrialEnlargement, 0},
        {"LAE -101",
         [](CEngineData& d) {
             // V1 one short at -101 clears it although PD qualifies.
             L(d, LeadII).PD = 108;
             L(d, LeadV1).PA = -101;
         },
         &F::LeftAtrialEnlargement, 0},
        {"LAE lead I poor",
         [](CEngineData& d) {
             L(d, LeadII).PD = 108;
             L(d, LeadV1).PA = -102;
             d.Detection.LeadQuality12[LeadI] = LeadPoorQuality;
         },
         &F::LeftAtrialEnlargement, 0},
        {"biatrial",
         [](CEngineData& d) {
             // Both atrial patterns at once. The next row shows that biatrial enlargement replaces
             // RAE rather than adding to it.
             L(d, LeadII).PA = 300;
             L(d, LeadII).PD = 120;
             L(d, LeadV1).PA = -150;
         },
         &F::BiatrialEnlargement, 1},
        {"biatrial clears RAE",
         [](CEngineData& d) {
             L(d, LeadII).PA = 300;
             L(d, LeadII).PD = 120;
             L(d, LeadV1).PA = -150;
         },
         &F::RightAtrialEnlargement, 0},
        {"fibrillation: no RAE",
         [](CEngineData& d) {
             L(d, LeadII).PA = 300;
             // The case name calls flag 125 fibrillation. With it set, even PA 300 in II gives no
             // RAE.
             d.Rhythm.RhythmFindings[125] = 1;
         },
         &F::RightAtrialEnlargement, 0},
        {"flutter: no LAE",
         [](CEngineData& d) {
             L(d, LeadII).PD = 120;
             L(d, LeadV1).PA = -150;
             // The case name calls flag 124 flutter. With it set, no LAE is raised from P-wave
             // measures.
             d.Rhythm.RhythmFindings[124] = 1;
         },
         &F::LeftAtrialEnlargement, 0},
        {"RVH score 3", rvh, &F::RightVentricularHypertrophy, 1},
        {"RVH at QRS 121",
         [&](CEngineData& d) {
             rvh(d);
             // The full score-3 pattern is dropped at a QRS of 121.
             RM(d).MedianQRSdur = 121;
         },
         &F::RightVentricularHypertrophy, 0},
        {"probable at QRS 121",
         [&](CEngineData& d) {
             rvh(d);
             RM(d).MedianQRSdur = 121;
             // Axis 60 lowers the score to 2, and the probable finding is still absent at QRS 121.
             // So the QRS limit holds for both RVH findings.
             RM(d).MedianRaxis = 60;
         },
         &F::ProbableRvh, 0},
        {"probable: score 2",
         [&](CEngineData& d) {
             rvh(d);
             // Axis 108 earns no point where 120 did. The score falls to 2, which gives probable
             // RVH.
             RM(d).MedianRaxis = 108;
         },
         &F::ProbableRvh, 1},
        {"axis -89 scores",
         [&](CEngineData& d) {
             rvh(d);
             // An axis of -89 still scores the axis point.
             RM(d).MedianRaxis = -89;
         },
         &F::RightVentricularHypertrophy, 1},
        {"axis -88 does not",
         [&](CEngineData& d) {
             rvh(d);
             // At -88 the axis point is lost and the score drops below 3.
             RM(d).MedianRaxis = -88;
         },
         &F::RightVentricularHypertrophy, 0},
        {"a: S 0, R 700",
         [&](CEngineData& d) {
             rvh(d);
             // Criterion a with no S in V1 is judged on R alone: 700 fails.
             L(d, LeadV1).SA = 0;
             L(d, LeadV1).RA = 700;
         },
         &F::RightVentricularHypertrophy, 0},
        {"a: S 0, R 701, sum 501",
         [&](CEngineData& d) {
             rvh(d);
             L(d, LeadV1).SA = 0;
             L(d, LeadV1).RA = 701;
             // R 701 with a sum of 501 passes. Both limits are met by one unit.
             L(d, LeadV1).sumQRS = 501;
         },
         &F::RightVentricularHypertrophy, 1},
        {"a: sum 500",
         [&](CEngineData& d) {
             rvh(d);
             // A sum of exactly 500 fails criterion a even with R 1000 over S -200.
             L(d, LeadV1).sumQRS = 500;
         },
         &F::RightVentricularHypertrophy, 0},
        {"b: |S(V5)| = 0.8 R5",
         [&](CEngineData& d) {
             rvh(d);
             L(d, LeadV5).RA = 1000;
             // |S| 800 equals 0.8 × 1000 and fails, so b needs |S(V5)| strictly above 0.8 R5.
             L(d, LeadV5).SA = -800;
         },
         &F::RightVentricularHypertrophy, 0},
        {"b: |S(V5)| = 0.8 R5 + 1",
         [&](CEngineData& d) {
             rvh(d);
             L(d, LeadV5).RA = 1000;
             // 801 passes, one above that product.
             L(d, LeadV5).SA = -801;
         },
         &F::RightVentricularHypertrophy, 1},
        {"b: R' counts in R5",
         [&](CEngineData& d) {
             rvh(d);
             // An R' of 1300 is taken as R5, and 0.8 × 1300 = 1040 exceeds |S| 1000. So criterion
             // b fails and the score falls to 2.
             L(d, LeadV5).RPrimeAmplitude = 1300;
         },
         &F::RightVentricularHypertrophy, 0},
        {"b: in V6",
         [&](CEngineData& d) {
             rvh(d);
             // V5 no longer qualifies (|S| 100). V6 with R 500 and S -1000 supplies criterion b
             // instead.
             L(d, LeadV5).SA = -100;
             L(d, LeadV6).RA = 500;
             L(d, LeadV6).SA = -1000;
         },
         &F::RightVentricularHypertrophy, 1},
        {"R(aVL) 1100", [](CEngineData& d) { L(d, LeadAVL).RA = 1100; },
         &F::LeftVentricularHypertrophy, 0},
        {"R(aVL) 1101", [](CEngineData& d) { L(d, LeadAVL).RA = 1101; },
         &F::LeftVentricularHypertrophy, 1},
        {"S(V1)+R5 3500",
         [](CEngineData& d) {
             // S(V1) 1500 plus V5's R' of 2000 makes 3500, which is enough. This again shows R'
             // counted as R5.
             L(d, LeadV1).SA = -1500;
             L(d, LeadV5).RPrimeAmplitude = 2000;
         },
         &F::LeftVentricularHypertrophy, 1},
        {"S(V1)+R6 3499",
         [](CEngineData& d) {
             L(d, LeadV1).SA = -1500;
             // S(V1) 1500 plus R(V6) 1999 is 3499, one short.
             L(d, LeadV6).RA = 1999;
         },
         &F::LeftVentricularHypertrophy, 0},
        {"R(V5)+S(V2) 4000",
         [](CEngineData& d) {
             L(d, LeadV2).SA = -1400;
             // R(V5) 2600 plus |S(V2)| 1400 reaches 4000.
             L(d, LeadV5).RA = 2600;
         },
         &F::LeftVentricularHypertrophy, 1},
        {"R(V6)+S(V2) 3999",
         [](CEngineData& d) {
             // S(V1) of -500 keeps S(V1)+R6 at 3099, so only the V2 sum of 3999 is being tested.
             L(d, LeadV1).SA = -500;
             L(d, LeadV2).SA = -1400;
             L(d, LeadV6).RA = 2599;
         },
         &F::LeftVentricularHypertrophy, 0},
        {"R6 2700",
         [](CEngineData& d) {
             L(d, LeadV1).SA = 0;
             // With no S in V1, R6 alone at 2700 raises LVH.
             L(d, LeadV6).RA = 2700;
         },
         &F::LeftVentricularHypertrophy, 1},
        {"LVH + right axis: biventricular",
         [](CEngineData& d) {
             L(d, LeadAVL).RA = 1200;
             // An LVH voltage with a right axis of 120 becomes biventricular hypertrophy. The next
             // row checks that LVH itself is then cleared.
             RM(d).MedianRaxis = 120;
         },
         &F::BiventricularHypertrophy, 1},
        {"LVH + right axis: LVH cleared",
         [](CEngineData& d) {
             L(d, LeadAVL).RA = 1200;
             RM(d).MedianRaxis = 120;
         },
         &F::LeftVentricularHypertrophy, 0},
        {"LVH + RVH: RVH cleared",
         [&](CEngineData& d) {
             rvh(d);
             // LVH on top of the RVH pattern clears RVH instead of giving biventricular.
             L(d, LeadAVL).RA = 1200;
         },
         &F::RightVentricularHypertrophy, 0},
    });
}

// Rows vary the dominant shape code, QRS duration and frontal axis on top of a V1 with R 300 and
// R' 600. The names label the shape codes. Under them, 120 vs 121 ms separates incomplete from
// complete RBBB. An axis of -30 to -90 or 90 to 180 turns complete RBBB into a bifascicular
// finding.
TEST(MorphologyConduction, BoundaryPairs) {
    using F = Findings;
    // The returned lambda captures its arguments by value, so each table row holds its own copy.
    // When a row calls it before further assignments, the later lines win.
    const auto Shape = [](int s, int nQrs, int x = 60) {
        return [=](CEngineData& d) {
            RM(d).DominantShape = s;
            RM(d).MedianQRSdur = nQrs;
            RM(d).MedianRaxis60 = x;
            L(d, LeadV1).RA = 300;
            // An R' larger than R in V1.
            L(d, LeadV1).RPrimeAmplitude = 600;
        };
    };
    // LBBB shape: small R in V1, no Q in I and V6.
    const auto Lbbb = [](CEngineData& d) {
        RM(d).MedianQRSdur = 150;
        L(d, LeadV1).RA = 200;
        L(d, LeadV1).RD = 20;
    };
    RunCases({
        {"d 120, Rn", Shape(136, 120), &F::IncompleteRbbb, 1},
        {"d 121, Rn", Shape(136, 121), &F::CompleteRbbb, 1},
        {"d 121, Rn: no incomplete", Shape(136, 121), &F::IncompleteRbbb, 0},
        {"RSR' m 50",
         [&](CEngineData& d) {
             Shape(14, 100)(d);
             // For the RSR' code, an R of 50 in V1 is enough for incomplete RBBB and 49 is not.
             L(d, LeadV1).RA = 50;
         },
         &F::IncompleteRbbb, 1},
        {"RSR' m 49",
         [&](CEngineData& d) {
             Shape(14, 100)(d);
             L(d, LeadV1).RA = 49;
         },
         &F::IncompleteRbbb, 0},
        {"RnS", Shape(140, 100), &F::IncompleteRbbb, 1},
        {"QR", Shape(24, 100), &F::IncompleteRbbb, 1},
        {"QR with deep long Q",
         [&](CEngineData& d) {
             Shape(24, 100)(d);
             // A Q both longer than 40 ms and deeper than R/4 = 75 excludes the QR shape. The next
             // two rows relax one limit each and keep the finding.
             L(d, LeadV1).QD = 41;
             L(d, LeadV1).QA = -76;
         },
         &F::IncompleteRbbb, 0},
        {"QR Q 40 ms",
         [&](CEngineData& d) {
             Shape(24, 100)(d);
             L(d, LeadV1).QD = 40;
             L(d, LeadV1).QA = -76;
         },
         &F::IncompleteRbbb, 1},
        {"QR |Q| = R/4",
         [&](CEngineData& d) {
             Shape(24, 100)(d);
             L(d, LeadV1).QD = 41;
             L(d, LeadV1).QA = -75;
         },
         &F::IncompleteRbbb, 1},
        {"RS: nothing", Shape(0x0C, 100), &F::IncompleteRbbb, 0},
        {"x -30: LAFB", Shape(14, 140, -30), &F::BifascicularRbbbLafb, 1},
        {"x -90: LAFB", Shape(14, 140, -90), &F::BifascicularRbbbLafb, 1},
        {"x -29: complete", Shape(14, 140, -29), &F::CompleteRbbb, 1},
        {"x 90: LPFB", Shape(14, 140, 90), &F::BifascicularRbbbLpfb, 1},
        {"x 89: complete", Shape(14, 140, 89), &F::CompleteRbbb, 1},
        {"x 180: LPFB", Shape(14, 140, 180), &F::BifascicularRbbbLpfb, 1},
        // A wide QR has no R': the R of the QR is the late wave the pattern takes.
        {"d 140, QR with R 50: complete",
         [&](CEngineData& d) {
             // A wide QR with R' zero still counts as complete RBBB when R in V1 is at least 50.
             Shape(24, 140)(d);
             L(d, LeadV1).RA = 50;
             L(d, LeadV1).RPrimeAmplitude = 0;
         },
         &F::CompleteRbbb, 1},
        {"d 140, QR with R 49: none",
         [&](CEngineData& d) {
             Shape(24, 140)(d);
             L(d, LeadV1).RA = 49;
             L(d, LeadV1).RPrimeAmplitude = 0;
         },
         &F::CompleteRbbb, 0},
        {"d 150, m 49: LBBB",
         [&](CEngineData& d) {
             Shape(14, 150)(d);
             Lbbb(d);
             // An R' of 49 is below what RBBB needs, so the wide small-R complex reads as LBBB.
             L(d, LeadV1).RPrimeAmplitude = 49;
         },
         &F::Lbbb, 1},
        {"d 150, m 49: no RBBB",
         [&](CEngineData& d) {
             Shape(14, 150)(d);
             Lbbb(d);
             L(d, LeadV1).RPrimeAmplitude = 49;
         },
         &F::CompleteRbbb, 0},
        {"LBBB: R(V1) 201 gives NIVCD",
         [&](CEngineData& d) {
             Lbbb(d);
             L(d, LeadV1).RA = 201;
         },
         &F::Nivcd, 1},
        {"LBBB: RD(V1) 21 gives NIVCD",
         [&](CEngineData& d) {
             Lbbb(d);
             L(d, LeadV1).RD = 21;
         },
         &F::Nivcd, 1},
        {"LBBB: Q in I",
         [&](CEngineData& d) {
             Lbbb(d);
             L(d, LeadI).QA = -50;
         },
         &F::Lbbb, 0},
        {"LBBB: Q in V6",
         [&](CEngineData& d) {
             Lbbb(d);
             // The same Q in V6 instead moves the finding to NIVCD.
             L(d, LeadV6).QA = -50;
         },
         &F::Nivcd, 1},
        {"AF d 125: no NIVCD",
         [](CEngineData& d) {
             RM(d).MedianQRSdur = 125;
             // With the flag the case names AF, NIVCD needs a QRS above 130. In sinus rhythm 121
             // is enough, as the last row of this kind shows.
             d.Rhythm.RhythmFindings[125] = 1;
         },
         &F::Nivcd, 0},
        {"AF d 130: no NIVCD",
         [](CEngineData& d) {
             RM(d).MedianQRSdur = 130;
             d.Rhythm.RhythmFindings[125] = 1;
         },
         &F::Nivcd, 0},
        {"AF d 131: NIVCD",
         [](CEngineData& d) {
             RM(d).MedianQRSdur = 131;
             d.Rhythm.RhythmFindings[125] = 1;
         },
         &F::Nivcd, 1},
        {"d 121 sinus: NIVCD", [](CEngineData& d) { RM(d).MedianQRSdur = 121; }, &F::Nivcd, 1},
        {"RBBB explained by RVH (QR, V2 type 8)",
         [&](CEngineData& d) {
             Shape(24, 140, 10)(d);
             L(d, LeadV1).sumQRS = 1200;
             L(d, LeadV1).RA = 1000;
             L(d, LeadV1).SA = -200;
             L(d, LeadV5).RA = 500;
             L(d, LeadV5).SA = -1000;
             RM(d).MedianRaxis = 120;
             // Shape sets 140 ms, and this later line overrides it to 120. With the RVH voltages
             // and a V2 code of 8, incomplete RBBB is expected to be cleared.
             RM(d).MedianQRSdur = 120;
             L(d, LeadV2).QrsComplexType = 8;
         },
         &F::IncompleteRbbb, 0},
        {"RBBB kept with V2 RSR'",
         [&](CEngineData& d) {
             Shape(24, 120, 10)(d);
             L(d, LeadV1).sumQRS = 1200;
             L(d, LeadV1).RA = 1000;
             L(d, LeadV1).SA = -200;
             L(d, LeadV5).RA = 500;
             L(d, LeadV5).SA = -1000;
             RM(d).MedianRaxis = 120;
             // The same RVH setup with V2 code 14 keeps incomplete RBBB.
             L(d, LeadV2).QrsComplexType = 14;
         },
         &F::IncompleteRbbb, 1},
        {"probable RVH with R(V2) 3000 clears",
         [&](CEngineData& d) {
             Shape(14, 110)(d);
             L(d, LeadV1).sumQRS = 1200;
             L(d, LeadV1).RA = 1000;
             L(d, LeadV1).SA = -200;
             RM(d).MedianRaxis = 120;
             // With probable RVH, R(V2) 3000 clears incomplete RBBB and 2999 keeps it.
             L(d, LeadV2).RA = 3000;
         },
         &F::IncompleteRbbb, 0},
        {"probable RVH with R(V2) 2999 keeps",
         [&](CEngineData& d) {
             Shape(14, 110)(d);
             L(d, LeadV1).sumQRS = 1200;
             L(d, LeadV1).RA = 1000;
             L(d, LeadV1).SA = -200;
             RM(d).MedianRaxis = 120;
             L(d, LeadV2).RA = 2999;
         },
         &F::IncompleteRbbb, 1},
    });
}

namespace {

// Ten beats with a slurred (ramp) R wave of 60 samples in leads I and II after a delta wave;
// the beats listed in pCounted meet every interval test, the others have a Q wave.
void PreexcitationRecord(CEngineData& d, int nBeats, const std::vector<int>& counted,
                         int nRd = 120) {
    d.BeatCount = nBeats;
    auto& m = d.Measurements;
    for (int l : {LeadI, LeadII}) {
        d.Qrs.LeadBeatList.nCount[l] = nBeats;
        for (int b = 0; b < nBeats; ++b) {
            const int nOn = 200 + 450 * b;
            // The R entry is built from the same onset and 59-sample span as the ramp written
            // below it.
            d.Qrs.QrsWaveTable[l][b][WaveR] = {nOn + 59, 1000, nOn, nOn + 59};
            // The ramp rises evenly from 0 at the onset to 1000 at sample 59 (i = 59 gives 1000 ×
            // 59 / 59).
            for (int i = 0; i < 60; ++i)
                d.AnalysisLeads[l][nOn + i] = 1000 * i / 59;
        }
        // Slot 0 of these arrays holds the beat count, and beats sit at 1..nBeats. DeltaWave below
        // is indexed from 0, hence the k - 1.
        m.RD[l][0] = m.QA[l][0] = m.SD[l][0] = nBeats;
        // Every beat gets the chosen RD and SD 10. It also gets a Q of -100, which keeps the beat
        // from counting until the loop at the end clears it.
        for (int k = 1; k <= nBeats; ++k) {
            m.RD[l][k] = nRd;
            m.QA[l][k] = -100;
            m.SD[l][k] = 10;
        }
    }
    // PR 100, QRS 140 and RR 900 sit inside every interval limit the cases probe. Each row then
    // moves one of them in beat 4 only.
    for (int k = 1; k <= nBeats; ++k) {
        m.PRint[k] = 100;
        m.QRSdur[k] = 140;
        m.RRint[k] = 900;
        d.Qrs.DeltaWave[k - 1] = 1;
    }
    // Clearing Q in both leads is what marks a beat as counted, using the 1-based beat numbers.
    for (int k : counted)
        m.QA[LeadI][k] = m.QA[LeadII][k] = 0;
}

// Lead I's R wave is small and rides on the record's wander, lead II's is clean and twice as
// large; only lead II's S wave is short enough.
void WanderingLeadIRecord(CEngineData& d) {
    PreexcitationRecord(d, 10, {2, 3, 4});
    for (int b = 0; b < 10; ++b) {
        const int nOn = 200 + 450 * b;
        const int nOffset = (b % 2) ? 300 : -300;
        // The smoothed lead carries the same offset at the onset, and the 500-high ramp rides on
        // it: half of lead II's 1000.
        d.Qrs.SmoothedLeads[LeadI][nOn] = nOffset;
        for (int i = 0; i < 60; ++i)
            d.AnalysisLeads[LeadI][nOn + i] = nOffset + 500 * i / 59;
    }
    for (int k = 1; k <= 10; ++k)
        d.Measurements.SD[LeadI][k] = 60;
}

}  // namespace

// Three counted beats raise pre-excitation and two do not. Each later row spoils beat 4 in one way
// and so drops the count back to 2.
TEST(MorphologyPreexcitation, CountsSlurredBeats) {
    using F = Findings;
    RunCases({
        {"2 of 10",
         [](CEngineData& d) {
             // Two slurred beats out of ten: below the count needed.
             PreexcitationRecord(d, 10, {2, 3});
         },
         &F::Preexcitation, 0},
        {"3 of 10",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
         },
         &F::Preexcitation, 1},
        {"beat 1 is never counted",
         [](CEngineData& d) {
             // Beat 1 is counted by the setup but ignored by the criteria, so {1, 2, 3} gives only
             // two.
             PreexcitationRecord(d, 10, {1, 2, 3});
         },
         &F::Preexcitation, 0},
        {"PR 150",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // PR 150 in beat 4 is too long. The next row shows 149 still counts.
             d.Measurements.PRint[4] = 150;
         },
         &F::Preexcitation, 0},
        {"PR 149",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             d.Measurements.PRint[4] = 149;
         },
         &F::Preexcitation, 1},
        {"PR 30",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // PR 30 is too short, so the PR test has a lower limit as well.
             d.Measurements.PRint[4] = 30;
         },
         &F::Preexcitation, 0},
        {"QRS 100",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // A QRS of 100 is too narrow for beat 4 to count.
             d.Measurements.QRSdur[4] = 100;
         },
         &F::Preexcitation, 0},
        {"SD = RD / 2",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             d.Measurements.SD[LeadI][4] = 60;
         },
         &F::Preexcitation, 0},
        {"premature by 0.8 RR",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // RR 720 is 0.8 × 900. A beat that early is left out.
             d.Measurements.RRint[4] = 720;
         },
         &F::Preexcitation, 0},
        {"RD 110 in the widest band (minimum 80)",
         [](CEngineData& d) {
             // RD 110 still counts. The case name places it in a band whose minimum is 80.
             PreexcitationRecord(d, 10, {2, 3, 4}, 110);
         },
         &F::Preexcitation, 1},
        {"RD 80 is no R above the minimum",
         [](CEngineData& d) {
             // RD 80 sits at that minimum and is rejected.
             PreexcitationRecord(d, 10, {2, 3, 4}, 80);
         },
         &F::Preexcitation, 0},
        // The wander under lead I's wave must not outweigh lead II's larger skew.
        {"lead I's small R on wander, lead II's larger one clean", WanderingLeadIRecord,
         &F::Preexcitation, 1},
        {"no beats in leads I and II",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             d.Qrs.LeadBeatList.nCount[LeadI] = d.Qrs.LeadBeatList.nCount[LeadII] = 0;
         },
         &F::Preexcitation, 0},
        // A slurred R with no delta wave before it, as a flutter wave running into the QRS
        // makes: beat 4 (index 3) does not count.
        {"no delta wave",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // Index 3 is beat 4, because DeltaWave is 0-based.
             d.Qrs.DeltaWave[3] = 0;
         },
         &F::Preexcitation, 0},
        // The PR of a flutter or fibrillation wave is no PR.
        {"atrial flutter",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // The case name calls flag 124 flutter. With it set, no beat counts.
             d.Rhythm.RhythmFindings[124] = 1;
         },
         &F::Preexcitation, 0},
        {"atrial fibrillation",
         [](CEngineData& d) {
             PreexcitationRecord(d, 10, {2, 3, 4});
             // Flag 125, which the case name calls fibrillation, likewise stops the finding.
             d.Rhythm.RhythmFindings[125] = 1;
         },
         &F::Preexcitation, 0},
    });
}

// Subtracting the level -50 turns the raised wave back into 0..3. About centre 2 it then gives the
// same 2 as the plain ramp in the saturation test.
TEST(MorphologyPreexcitation, ThirdMomentIsTakenAboveTheWavesLevelAboutItsTrueCentre) {
    // The same wave on an offset, taken above it: the same moment.
    std::vector<std::int32_t> ramp = {0, 1, 2, 3}, raised = {-50, -49, -48, -47};
    // This call should equal the plain ramp about centre 2, proving the level is subtracted before
    // weighting.
    EXPECT_EQ(RThirdMoment(raised.data(), 0, 3, -50, 2, 0), 2);
    // Around its true centre 14/6 the rising ramp leans back (-1.56); around the centre
    // rounded down to 2 it seemed to lean forward (2).
    EXPECT_EQ(RThirdMoment(ramp.data(), 0, 3, 0, 14.0 / 6.0, 0), -1);
}

// With a centroid of ±3e9, the weighted cubes pass any 64-bit value. The result is expected to
// clamp at the int32 limits, not wrap.
TEST(MorphologyPreexcitation, ThirdMomentSaturatesInsteadOfOverflowing) {
    // A centroid far outside a wide wave: (i - c)^3 alone passes 64 bits.
    std::vector<std::int32_t> row(5000, 30000);
    // A centroid far below the wave makes every (i - c) positive, giving the int32 maximum. A
    // centroid far above gives the minimum.
    EXPECT_EQ(RThirdMoment(row.data(), 0, 4999, 0, -3e9, 1),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(RThirdMoment(row.data(), 0, 4999, 0, 3e9, 1),
              std::numeric_limits<std::int32_t>::min());
    // Symmetric wave: no skew; an empty wave: 0; a zero divisor is taken as 1.
    std::vector<std::int32_t> tri = {0, 1, 2, 3, 2, 1, 0};
    // The triangle is symmetric about index 3, so its cubed distances cancel to 0.
    EXPECT_EQ(RThirdMoment(tri.data(), 0, 6, 0, 3, 9), 0);
    // Start 4 after end 3 is an empty span, and it returns 0.
    EXPECT_EQ(RThirdMoment(tri.data(), 4, 3, 0, 0, 1), 0);
    std::vector<std::int32_t> ramp = {0, 1, 2, 3};
    // 1*(-1)^3 + 2*0 + 3*1 = 2 around centroid 2.
    EXPECT_EQ(RThirdMoment(ramp.data(), 0, 3, 0, 2, 0), 2);
    // The moment 2 divided by 3 truncates toward zero, giving 0.
    EXPECT_EQ(RThirdMoment(ramp.data(), 0, 3, 0, 2, 3), 0);  // 2 / 3 toward zero

    // A weight sum near 0 throws the centroid far away: the stage runs clean.
    auto d = NormalRecord();
    // A countable record whose leads are then overwritten with samples alternating ±32767.
    PreexcitationRecord(*d, 10, {2, 3, 4});
    for (int l : {LeadI, LeadII})
        for (int i = 0; i < kRecordSamples; ++i)
            d->AnalysisLeads[l][i] = (i % 2) ? 32767 : -32767;
    // Each R span covers 302 samples of that alternation. The weights nearly cancel and push the
    // centroid far out.
    for (int l : {LeadI, LeadII})
        for (int b = 0; b < 10; ++b)
            d->Qrs.QrsWaveTable[l][b][WaveR] = {0, 0, b * 400, b * 400 + 301};
    // The check is only that the criteria stage returns. SUCCEED records that the run got this
    // far.
    RunCriteria(*d);
    SUCCEED();
}

// Here q counts QS complexes and s counts pathological Qs among V1 to V3, as the case names use
// them. The other regions need Q length, depth against R, QRS width and, for high lateral, no
// pre-excitation.
TEST(MorphologyInfarction, Rules) {
    using F = Findings;
    RunCases({
        {"QS V1-V3, R(V6) 2400",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             // QS in V1 to V3 with R(V6) 2400 gives anteroseptal MI.
             L(d, LeadV6).RA = 2400;
         },
         &F::AnteroseptalMi, 1},
        {"QS V1-V3, R(V6) 2600, s 1",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             L(d, LeadV6).RA = 2600;
             // R(V6) 2600 with a Q of -150 in V1 gives neither the definite nor the possible
             // finding, as the next row confirms.
             SetQ(d, {LeadV1}, -150);
         },
         &F::AnteroseptalMi, 0},
        {"... no possible either",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             L(d, LeadV6).RA = 2600;
             SetQ(d, {LeadV1}, -150);
         },
         &F::PossibleAnteroseptalMi, 0},
        {"s 3",
         [](CEngineData& d) {
             SetQ(d, {LeadV1, LeadV2, LeadV3}, -150);
             L(d, LeadV6).RA = 2600;
         },
         &F::AnteroseptalMi, 1},
        {"s 3 with |QA| 100 is s 0",
         [](CEngineData& d) {
             // With R fixed at 300, a Q of -100 does not count toward s, while -150 does.
             SetQ(d, {LeadV1, LeadV2, LeadV3}, -100);
             L(d, LeadV6).RA = 2600;
         },
         &F::AnteroseptalMi, 0},
        {"q 3, R(V6) 2600, s 2: possible",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             L(d, LeadV6).RA = 2600;
             SetQ(d, {LeadV1, LeadV2}, -150);
         },
         &F::PossibleAnteroseptalMi, 1},
        {"q 2, R(V6) 2400: possible",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2});
             L(d, LeadV6).RA = 2400;
         },
         &F::PossibleAnteroseptalMi, 1},
        {"q 2, R(V6) 2600, s 2: possible",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2});
             L(d, LeadV6).RA = 2600;
             SetQ(d, {LeadV1, LeadV2}, -150);
         },
         &F::PossibleAnteroseptalMi, 1},
        {"q 0, s 2, R(V6) 2400: possible",
         [](CEngineData& d) {
             SetQ(d, {LeadV2, LeadV3}, -150);
             L(d, LeadV6).RA = 2400;
         },
         &F::PossibleAnteroseptalMi, 1},
        {"q 0, s 2, R(V6) 2500: none",
         [](CEngineData& d) {
             SetQ(d, {LeadV2, LeadV3}, -150);
             // R(V6) 2500 already defeats the possible finding that 2400 allowed with the same two
             // Qs.
             L(d, LeadV6).RA = 2500;
         },
         &F::PossibleAnteroseptalMi, 0},
        {"anteroseptal clears RVH",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             L(d, LeadV6).RA = 2400;
             L(d, LeadV1).sumQRS = 1200;
             L(d, LeadV1).RA = 1000;
             L(d, LeadV1).SA = -200;
             L(d, LeadV5).RA = 500;
             L(d, LeadV5).SA = -1000;
             RM(d).MedianRaxis = 150;
         },
         &F::RightVentricularHypertrophy, 0},
        {"anterior by Q in V4, V5",
         [](CEngineData& d) {
             // Default Qs (-400, 40 ms) in V4 and V5 give anterior MI.
             SetQ(d, {LeadV4, LeadV5});
         },
         &F::AnteriorMi, 1},
        {"anterior: Q 29 ms in V5",
         [](CEngineData& d) {
             SetQ(d, {LeadV4, LeadV5});
             // A Q of 29 ms in V5 is too short.
             L(d, LeadV5).QD = 29;
         },
         &F::AnteriorMi, 0},
        {"anterior: R = 4|Q|",
         [](CEngineData& d) {
             SetQ(d, {LeadV4, LeadV5});
             // R 1600 is four times the Q of 400 in V4, which clears the finding.
             L(d, LeadV4).RA = 1600;
         },
         &F::AnteriorMi, 0},
        {"anterior by QS V1, V4, V5",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV4, LeadV5});
         },
         &F::AnteriorMi, 1},
        {"lateral",
         [](CEngineData& d) {
             SetQ(d, {LeadV5, LeadV6});
         },
         &F::LateralMi, 1},
        {"lateral at QRS 121",
         [](CEngineData& d) {
             SetQ(d, {LeadV5, LeadV6});
             // Lateral MI is withheld at a QRS of 121.
             RM(d).MedianQRSdur = 121;
         },
         &F::LateralMi, 0},
        {"extensive",
         [](CEngineData& d) {
             // Qs in all six chest leads give extensive anterior MI. The next two rows show it
             // replaces anteroseptal and lateral.
             SetQ(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, -400);
         },
         &F::AnteriorExtensiveMi, 1},
        {"extensive clears anteroseptal",
         [](CEngineData& d) {
             SetQ(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, -400);
         },
         &F::AnteroseptalMi, 0},
        {"extensive clears lateral",
         [](CEngineData& d) {
             SetQ(d, {LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, -400);
         },
         &F::LateralMi, 0},
        {"high lateral",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL});
         },
         &F::HighLateralMi, 1},
        {"high lateral: aVL Q 39",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL});
             // A 39 ms Q in aVL is too short.
             L(d, LeadAVL).QD = 39;
         },
         &F::HighLateralMi, 0},
        {"high lateral: sum(I) 300",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL});
             L(d, LeadI).sumQRS = 300;
         },
         &F::HighLateralMi, 0},
        {"high lateral: QD(I) 101",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL}, -400, 101);
         },
         &F::HighLateralMi, 0},
        {"high lateral: R(aVL) = 2|Q|",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL});
             // R(aVL) 800 is twice the Q of 400, which clears the finding.
             L(d, LeadAVL).RA = 800;
         },
         &F::HighLateralMi, 0},
        {"high lateral with pre-excitation",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL});
             // Pre-excitation is added after the Qs. It suppresses high lateral MI.
             PreexcitationRecord(d, 10, {2, 3, 4});
         },
         &F::HighLateralMi, 0},
        {"high lateral + lateral: lateral",
         [](CEngineData& d) {
             // High lateral with lateral Qs reports only lateral.
             SetQ(d, {LeadI, LeadAVL, LeadV5, LeadV6});
         },
         &F::LateralMi, 1},
        {"high lateral + lateral: no high lateral",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL, LeadV5, LeadV6});
         },
         &F::HighLateralMi, 0},
        {"high lateral + anterior: anterolateral",
         [](CEngineData& d) {
             // High lateral with anterior Qs merges into anterolateral and drops anterior.
             SetQ(d, {LeadI, LeadAVL, LeadV4, LeadV5});
         },
         &F::AnterolateralMi, 1},
        {"... no anterior",
         [](CEngineData& d) {
             SetQ(d, {LeadI, LeadAVL, LeadV4, LeadV5});
         },
         &F::AnteriorMi, 0},
        {"inferior II, aVF, III -11",
         [](CEngineData& d) {
             SetQ(d, {LeadII, LeadAVF});
             // A Q of -11 in III completes the inferior set with II and aVF.
             L(d, LeadIII).QA = -11;
         },
         &F::InferiorMi, 1},
        {"inferior II, aVF, III -10",
         [](CEngineData& d) {
             SetQ(d, {LeadII, LeadAVF});
             // A Q of -10 in III does not count.
             L(d, LeadIII).QA = -10;
         },
         &F::InferiorMi, 0},
        {"inferior III, aVF, II -11",
         [](CEngineData& d) {
             SetQ(d, {LeadIII, LeadAVF});
             L(d, LeadII).QA = -11;
         },
         &F::InferiorMi, 1},
        {"inferior: sum(aVF) 250",
         [](CEngineData& d) {
             SetQ(d, {LeadII, LeadAVF});
             L(d, LeadIII).QA = -50;
             // A QRS sum of 250 in aVF defeats inferior MI. The next row shows 251 keeps it.
             L(d, LeadAVF).sumQRS = 250;
         },
         &F::InferiorMi, 0},
        {"inferior: sum(aVF) 251",
         [](CEngineData& d) {
             SetQ(d, {LeadII, LeadAVF});
             L(d, LeadIII).QA = -50;
             L(d, LeadAVF).sumQRS = 251;
         },
         &F::InferiorMi, 1},
    });
}

namespace {

// Posterior pattern: tall, broad R in V1 and V2 without Q.
void Posterior(CEngineData& d) {
    // V1 and V2 each get RD 30, R 1200 and S -400, with no Q.
    for (int l : {LeadV1, LeadV2}) {
        L(d, l).RD = 30;
        L(d, l).RA = 1200;
        L(d, l).SA = -400;
        L(d, l).sumQRS = 1600;
        L(d, l).QA = 0;
    }
}

}  // namespace

TEST(MorphologyInfarction, PosteriorAndRightBundle) {
    using F = Findings;
    // Only V5 is set here. V1's R 1200 over S -400 with sum 1600 comes from Posterior.
    const auto Rvh = [](CEngineData& d) {
        L(d, LeadV5).RA = 500;
        L(d, LeadV5).SA = -1000;
    };
    RunCases({
        {"posterior", Posterior, &F::PosteriorMi, 1},
        {"posterior: RD(V1) 29",
         [](CEngineData& d) {
             Posterior(d);
             // RD 29 in V1 is too short for the posterior pattern.
             L(d, LeadV1).RD = 29;
         },
         &F::PosteriorMi, 0},
        {"posterior: 1.5 |S(V2)| > R(V2)",
         [](CEngineData& d) {
             Posterior(d);
             // 1.5 × 801 = 1201.5 exceeds R(V2) 1200 and fails.
             L(d, LeadV2).SA = -801;
         },
         &F::PosteriorMi, 0},
        {"posterior: 1.5 |S(V2)| = R(V2)",
         [](CEngineData& d) {
             Posterior(d);
             // 1.5 × 800 = 1200 equals R and passes.
             L(d, LeadV2).SA = -800;
         },
         &F::PosteriorMi, 1},
        {"posterior: RSR' in V1",
         [](CEngineData& d) {
             Posterior(d);
             // Column 5 of V1's QrsType set to 14, which the case name calls RSR', cancels the
             // posterior finding.
             d.Measurements.QrsType[LeadV1][5] = 14;
         },
         &F::PosteriorMi, 0},
        {"posterior with pre-excitation",
         [](CEngineData& d) {
             Posterior(d);
             // Pre-excitation also cancels it.
             PreexcitationRecord(d, 10, {2, 3, 4});
         },
         &F::PosteriorMi, 0},
        {"posterior, RVH, axis 80: RVH cleared",
         [&](CEngineData& d) {
             Posterior(d);
             Rvh(d);
             RM(d).MedianRaxis = 80;
             // Both axis measures move to 80, and RVH is cleared beside the posterior MI.
             RM(d).MedianRaxis60 = 80;
         },
         &F::RightVentricularHypertrophy, 0},
        {"posterior, RVH, axis 109: kept",
         [&](CEngineData& d) {
             Posterior(d);
             Rvh(d);
             // An axis of 109 keeps RVH despite the posterior pattern.
             RM(d).MedianRaxis = 109;
         },
         &F::RightVentricularHypertrophy, 1},
        {"posterior, RVH, axis 89: cleared",
         [&](CEngineData& d) {
             Posterior(d);
             Rvh(d);
             // An axis of 89 clears RVH.
             RM(d).MedianRaxis = 89;
         },
         &F::RightVentricularHypertrophy, 0},
        {"septal MI with QR clears the incomplete RBBB",
         [](CEngineData& d) {
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             L(d, LeadV6).RA = 2400;
             // The QR shape, set after the septal QS pattern, would alone give incomplete RBBB.
             // The septal MI removes it.
             RM(d).DominantShape = 24;
         },
         &F::IncompleteRbbb, 0},
        {"... which QR alone gives", [](CEngineData& d) { RM(d).DominantShape = 24; },
         &F::IncompleteRbbb, 1},
    });
}

// Each row sets ST or T levels in chosen leads and lists the regions that must be flagged. The
// later blocks check which ST level the rate selects and the QTc bound.
TEST(MorphologyRepolarisation, Regions) {
    // STj and SecondStLevel get the same value, so a row only tests ST stability when it later
    // splits them.
    const auto St = [](CEngineData& d, std::initializer_list<int> leads, int v) {
        for (int l : leads)
            L(d, l).STj = L(d, l).SecondStLevel = v;
    };
    const auto T = [](CEngineData& d, std::initializer_list<int> leads, int v) {
        for (int l : leads)
            L(d, l).TA = v;
    };
    // pGroup picks which region group is read.
    struct {
        const char* pszName;
        SetupFn setup;
        SRegionFindings Findings::*pGroup;
        // Must be in ascending region-index order, because the loop collects flagged regions that
        // way and compares the vectors exactly.
        std::vector<int> regions;  // flagged regions
    } cases[] = {
        {"I, aVL -150",
         [&](CEngineData& d) {
             St(d, {LeadI, LeadAVL}, -150);
         },
         &Findings::StDepression,
         {RegionHighLateral}},
        {"I -149",
         [&](CEngineData& d) {
             St(d, {LeadI, LeadAVL}, -150);
             St(d, {LeadI}, -149);
         },
         &Findings::StDepression,
         {}},
        {"inferior with inferior MI",
         [&](CEngineData& d) {
             St(d, {LeadII, LeadAVF}, -200);
             SetQ(d, {LeadII, LeadAVF});
             // An inferior MI (Q in II and aVF, -50 in III) suppresses the inferior ST depression.
             L(d, LeadIII).QA = -50;
         },
         &Findings::StDepression,
         {}},
        {"V2-V6 -250 with LVH",
         [&](CEngineData& d) {
             St(d, {LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, -250);
             // R(aVL) 1200 raises LVH, which suppresses the chest depression.
             L(d, LeadAVL).RA = 1200;
         },
         &Findings::StDepression,
         {}},
        {"V2-V6 -250",
         [&](CEngineData& d) {
             // V2 to V6 at -250 is flagged as anterolateral.
             St(d, {LeadV2, LeadV3, LeadV4, LeadV5, LeadV6}, -250);
         },
         &Findings::StDepression,
         {RegionAnterolateral}},
        {"V2-V5 -200",
         [&](CEngineData& d) {
             // V2 to V5 at -200 is flagged as anterior.
             St(d, {LeadV2, LeadV3, LeadV4, LeadV5}, -200);
         },
         &Findings::StDepression,
         {RegionAnterior}},
        {"inferior and anteroseptal",
         [&](CEngineData& d) {
             St(d, {LeadII, LeadAVF}, -150);
             // Two separate regions are flagged together, in index order.
             St(d, {LeadV1, LeadV2, LeadV3}, -200);
         },
         &Findings::StDepression,
         {RegionInferior, RegionAnteroseptal}},
        {"V1-V3 +300 stable",
         [&](CEngineData& d) {
             St(d, {LeadV1, LeadV2, LeadV3}, 300);
         },
         &Findings::StElevation,
         {RegionAnteroseptal}},
        {"V2 unstable by 100",
         [&](CEngineData& d) {
             St(d, {LeadV1, LeadV2, LeadV3}, 300);
             L(d, LeadV2).STj = 200;
             // STj 200 against a second level of 300 differs by 100. That is too unstable, so V2
             // drops out and the region goes with it.
             L(d, LeadV2).SecondStLevel = 300;
         },
         &Findings::StElevation,
         {}},
        {"V2 unstable by 99",
         [&](CEngineData& d) {
             St(d, {LeadV1, LeadV2, LeadV3}, 300);
             L(d, LeadV2).STj = 201;
             // A difference of 99 keeps V2 and the anteroseptal elevation.
             L(d, LeadV2).SecondStLevel = 300;
         },
         &Findings::StElevation,
         {RegionAnteroseptal}},
        {"II, aVF +150",
         [&](CEngineData& d) {
             St(d, {LeadII, LeadAVF}, 150);
         },
         &Findings::StElevation,
         {RegionInferior}},
        {"V4-V6 +150, V5 and V6 need no stability",
         [&](CEngineData& d) {
             St(d, {LeadV4}, 150);
             // V5 and V6 keep the normal STj and carry +150 only at the second level, yet the
             // region is still flagged.
             L(d, LeadV5).SecondStLevel = 150;
             L(d, LeadV6).SecondStLevel = 150;
         },
         &Findings::StElevation,
         {RegionAnterolateral}},
        {"anteroseptal MI: no ST elevation there",
         [&](CEngineData& d) {
             St(d, {LeadV1, LeadV2, LeadV3}, 300);
             SetQs(d, {LeadV1, LeadV2, LeadV3});
             // Anteroseptal MI suppresses ST elevation in its own leads.
             L(d, LeadV6).RA = 2400;
         },
         &Findings::StElevation,
         {}},
        {"T II, aVF -200",
         [&](CEngineData& d) {
             T(d, {LeadII, LeadAVF}, -200);
         },
         &Findings::TInversion,
         {RegionInferior}},
        {"T II -199",
         [&](CEngineData& d) {
             T(d, {LeadII, LeadAVF}, -200);
             // A T of -199 in lead II clears the inferior inversion, so -200 is the bound.
             T(d, {LeadII}, -199);
         },
         &Findings::TInversion,
         {}},
        {"T inversion with inferior MI",
         [&](CEngineData& d) {
             T(d, {LeadII, LeadAVF}, -300);
             SetQ(d, {LeadII, LeadAVF});
             // As with ST depression, inferior MI suppresses inferior T inversion.
             L(d, LeadIII).QA = -50;
         },
         &Findings::TInversion,
         {}},
        {"T V3, V4 only: anterior",
         [&](CEngineData& d) {
             T(d, {LeadV3, LeadV4}, -300);
         },
         &Findings::TInversion,
         {RegionAnterior}},
        {"T all: four regions",
         [&](CEngineData& d) {
             // T inverted in every listed lead flags four regions, with no anterior one.
             T(d, {LeadI, LeadAVL, LeadII, LeadAVF, LeadV1, LeadV2, LeadV3, LeadV4, LeadV5, LeadV6},
               -300);
         },
         &Findings::TInversion,
         {RegionHighLateral, RegionInferior, RegionAnteroseptal, RegionAnterolateral}},
    };
    // Each row runs on a fresh record.
    for (const auto& c : cases) {
        auto d = NormalRecord();
        c.setup(*d);
        RunCriteria(*d);
        const auto& g = d->Morphology.MorphologyFindings.*(c.pGroup);
        std::vector<int> flagged;
        // Every region index is scanned, so an unexpected extra flag also fails the vector
        // comparison.
        for (int r = 0; r < kRegions; ++r)
            if (g.Region[r])
                flagged.push_back(r);
        EXPECT_EQ(flagged, c.regions) << c.pszName;
        // RegionCount must agree with the flags, not just the flags with the table.
        EXPECT_EQ(g.RegionCount, static_cast<int>(c.regions.size())) << c.pszName;
    }

    // The rate chooses the level: 60 ms after J above 120 per minute, else 80 ms.
    for (int nRate : {120, 121}) {
        // The same two levels are tried at rates 120 and 121.
        auto d = NormalRecord();
        d->HeartRate = nRate;
        for (int l : {LeadI, LeadAVL}) {
            L(*d, l).STj = -150;
            // One of the two levels reaches the -150 bound and the other does not, so the flag
            // shows which level the rate chose.
            L(*d, l).SecondStLevel = -100;
        }
        RunCriteria(*d);
        // Only the rate above 120 is expected to flag high-lateral depression.
        EXPECT_EQ(d->Morphology.MorphologyFindings.StDepression.Region[RegionHighLateral],
                  nRate > 120)
            << nRate;
    }

    using F = Findings;
    // A QTc of 470 is prolonged and 469 is not. Criteria set 1 withholds the finding at 470.
    RunCases({
        {"QTc 469", [](CEngineData& d) { d.TWave.RecordQTc = 469; }, &F::ProlongedQt, 0},
        {"QTc 470", [](CEngineData& d) { d.TWave.RecordQTc = 470; }, &F::ProlongedQt, 1},
        {"QTc 470 in criteria set 1",
         [](CEngineData& d) {
             d.TWave.RecordQTc = 470;
             // Changing only the criteria set removes a finding the same QTc raised in the row
             // before.
             d.InterpretationContext.CriteriaSet = 1;
         },
         &F::ProlongedQt, 0},
    });
}
