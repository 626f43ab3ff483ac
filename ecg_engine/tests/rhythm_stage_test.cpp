// The rhythm stage on measurements filled by hand: helpers, classification, criteria,
// statement selection, representative beats and the report line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecg_engine/rhythm_stage.h"
#include "ecg_engine/wave_stages.h"
#include "ecg_engine/statement_tables.h"
#include "rhythm_fixture.h"

using namespace ecg_engine;
using namespace ecg_engine_test;

namespace {

// Beats beneath atria on a timeline of their own: the ventricles every nRR ms, P waves every
// nPP ms from nFirstP on. A beat lists the P waves from the end of the previous beat's T wave
// (400 ms after its QRS) to 80 ms before its own QRS, at most 800 ms back, each with its
// interval to the P wave found before it; the others fall into a QRS or a T and are not found.
std::vector<SBeat> Dissociated(int nRR, int nPP, int nBeats, int nQrs = 90, int nAxis = 60,
                               int nFirstP = 100) {
    std::vector<SBeat> beats;
    int nLastP = -1;
    for (int i = 0; i < nBeats; ++i) {
        const int nQrsAt = (i + 1) * nRR;
        const int nFrom = std::max(nQrsAt - 800, i == 0 ? 0 : nQrsAt - nRR + 400);
        SBeat b{nRR, 0, nQrs, nAxis, {}};
        for (int nP = nFirstP; nP <= nQrsAt - 80; nP += nPP) {
            if (nP < nFrom)
                continue;
            b.pAxes.push_back(60);
            b.pp.push_back(nLastP < 0 ? 0 : nP - nLastP);
            b.pr = nQrsAt - nP;
            nLastP = nP;
        }
        b.pAmpII = b.pAxes.empty() ? 0 : 100;
        beats.push_back(b);
    }
    return beats;
}

bool States(const Texts& a, const char* psz) {
    return std::find(a.begin(), a.end(), psz) != a.end();
}

}  // namespace

TEST(RhythmHelpers, MedianOfPicksAsTheStageReadsIt) {
    auto d = Record({});
    struct {
        std::vector<int> values;
        int nExpected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 5}, {{5, 4, 3, 2, 1}, 3}, {{9, 4}, 9}, {{4}, 4},
        {{1, 2, 3, 4}, 3},          {{1, 2, 3, 4, 5, 6}, 5}, {{}, 0},
    };
    for (const auto& c : cases) {
        BeatList list{};
        list[0] = static_cast<int>(c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            list[i + 1] = c.values[i];
        EXPECT_EQ(MedianOf(*d, list, list[0]), c.nExpected) << c.values.size();
    }
}

TEST(RhythmHelpers, RunsAndPatterns) {
    auto d = Record(Repeat({Sinus()}, 10));
    BeatList marks{};
    for (int i : {8, 9, 10})
        marks[i] = 1;
    marks[0] = 3;
    ASSERT_EQ(FindBeatRun(*d, marks, 3), 1);
    EXPECT_EQ(d->Rhythm.BeatRun.nFirst, 8);
    EXPECT_EQ(d->Rhythm.BeatRun.nLast, 10);
    EXPECT_EQ(FindBeatRun(*d, marks, 4), 0);

    // Couplets and single ventricular beats scattered among sinus beats (as in MIT-BIH record
    // 208) make the pattern of bigeminy or trigeminy here and there, not beat after beat.
    struct {
        std::vector<int> marked;
        int nBigeminy, nTrigeminy;
        int nBeats = 10;
    } cases[] = {
        {{2, 4, 6}, 1, 0},
        {{2, 4}, 0, 0},
        {{2, 5, 8}, 0, 1},
        // The mark after the last beat reads as 0, never from past the list.
        {{8, 10}, 0, 0},
        {{4, 7, 10}, 0, 1},
        {{1, 2, 4, 7, 8, 10, 13, 14}, 0, 0, 15},
        {{1, 4, 7, 10, 13}, 0, 1, 15},
        {{3, 5, 7, 11, 12}, 1, 0, 15},
        {{1, 3, 9, 11}, 0, 0, 15},
    };
    for (const auto& c : cases) {
        auto dc = Record(Repeat({Sinus()}, c.nBeats));
        BeatList m{};
        for (int i : c.marked)
            m[i] = 1;
        m[0] = static_cast<int>(c.marked.size());
        EXPECT_EQ(HasBigeminy(*dc, c.marked[0], m), c.nBigeminy) << c.marked[0];
        EXPECT_EQ(HasTrigeminy(*dc, c.marked[0], m), c.nTrigeminy) << c.marked[0];
    }
}

TEST(RhythmClassification, ClassesTypesAndLabels) {
    // Wide beat, axis -45: class 2 with a negative V1, class 3 with a positive one.
    auto d = Record({SBeat{800, 160, 130, -45}, SBeat{800, 160, 130, -45}});
    d->Measurements.ampQRS[LeadV1][1] = -500;
    ClassifyBeatQrs(*d);
    EXPECT_EQ(d->Rhythm.QrsClass[1], QrsWideSupraventricular);
    EXPECT_EQ(d->Rhythm.QrsClass[2], QrsWideVentricular);

    // A narrow beat with PR 230 is type 1 label 3; with PR 400 label 4.
    auto d2 = Record({SBeat{800, 230}, SBeat{800, 400}, SBeat{800, 160}});
    ClassifyBeatQrs(*d2);
    MarkSinusPAxis(*d2);
    TypeBeats(*d2);
    EXPECT_EQ(d2->Rhythm.BeatType[1], 1);
    EXPECT_EQ(d2->Rhythm.BeatLabel[1], 3);
    EXPECT_EQ(d2->Rhythm.BeatLabel[2], 4);
    EXPECT_EQ(d2->Rhythm.BeatLabel[3], 1);

    // 5 beats without P, 3 sinus, 3 ectopic atrial: the 5 become type 1. Beats of the sinus
    // beats' QRS at the sinus cycle are the sinus rhythm's own whose P wave was not found:
    // type 1 at once, with no type-4 mark; later ones (1000 ms after 800) are re-typed by
    // the majority and keep their type-4 marks.
    for (int nRR : {1000, 800}) {
        std::vector<SBeat> beats = Repeat({Junctional(nRR)}, 5);
        for (int i = 0; i < 3; ++i)
            beats.push_back(Sinus());
        for (int i = 0; i < 3; ++i)
            beats.push_back(SBeat{800, 160, 90, 60, {-80}});
        auto d3 = Record(beats);
        ClassifyBeatQrs(*d3);
        MarkSinusPAxis(*d3);
        TypeBeats(*d3);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(d3->Rhythm.BeatType[i], 1) << nRR << ", beat " << i;
        EXPECT_EQ(d3->Rhythm.BeatTypeLists[4][0], nRR == 800 ? 0 : 5) << nRR;
    }
}

TEST(RhythmStatements, FindingsBecomeStatementsInOrder) {
    struct {
        const char* name;
        std::vector<SBeat> beats;
        int nRate;
        Texts expected;
        int nSeverity;
        int nMark;
    } cases[] = {
        {"sinus 75", Repeat({Sinus(800)}, 12), 75, {"Normal Sinus Rhythm"}, 1, 0},
        {"sinus 45", Repeat({Sinus(1333)}, 7), 45, {"Sinus Bradycardia(HR<50)"}, 3, 0},
        {"sinus 55", Repeat({Sinus(1090)}, 9), 55, {"Sinus Bradycardia(HR:50-59)"}, 2, 0},
        {"sinus 110", Repeat({Sinus(545)}, 18), 110, {"Sinus Tachycardia(HR:100-130)"}, 2, 0},
        {"sinus 140", Repeat({Sinus(428)}, 23), 140, {"Sinus Tachycardia(HR>130)"}, 3, 0},
        {"sinus arrhythmia",
         Repeat({Sinus(760), Sinus(860), Sinus(960), Sinus(860)}, 12),
         70,
         {"Normal Sinus Rhythm(Sinus Arrhythmia)"},
         1,
         0},
        {"PVC bigeminy",
         Repeat({Sinus(1000), Pvc(600)}, 12),
         75,
         // The sinus rhythm goes on beneath the single PVCs between its beats.
         {"Normal Sinus Rhythm", "PVC Bigeminy"},
         3,
         kVentricularMarkPvc},
        {"AF with PVC",
         {SBeat{600, 0, 90, 60, {}, 0}, SBeat{900, 0, 90, 60, {}, 0}, SBeat{500, 0, 90, 60, {}, 0},
          SBeat{700, 0, 90, 60, {}, 0}, SBeat{450, 0, 150, -80, {}, 0, 20},
          SBeat{800, 0, 90, 60, {}, 0}, SBeat{550, 0, 90, 60, {}, 0},
          SBeat{650, 0, 90, 60, {}, 0}, SBeat{980, 0, 90, 60, {}, 0},
          SBeat{520, 0, 90, 60, {}, 0}},
         110,
         {"Atrial Fibrillation", "PVC(Premature Ventricular Contraction)"},
         4,
         kVentricularMarkPvc},
        {"ventricular tachycardia", Repeat({Pvc(400)}, 20), 150, {"Ventricular Tachycardia"}, 4,
         kVentricularMarkRhythm},
        {"escape junctional after bradycardia",
         {Sinus(1300), Sinus(1300), Sinus(1300), Sinus(1300), Junctional(1700), Sinus(1300),
          Sinus(1300)},
         45,
         {"Sinus Bradycardia(HR<50)", "Escape Junctional Beat"},
         3,
         0},
        {"nothing but a regular narrow run", Repeat({Junctional(830)}, 5), 72, {}, 0, 0},
        // Premature beats with a sinus P: their short and compensatory intervals are no
        // sinus arrhythmia.
        {"sinus with PACs",
         Repeat({Sinus(800), Sinus(800), Sinus(560), Sinus(1040)}, 16),
         75,
         {"Normal Sinus Rhythm", "PAC(Premature Atrial Contraction)"},
         2,
         0},
        // Frequent PVCs and couplets have no P wave and intervals of their own: the narrow
        // beats with their P waves tell that the atria do not fibrillate.
        {"sinus with more PVCs than sinus beats, in couplets",
         {Sinus(800), Sinus(800), Sinus(800), Pvc(500), Pvc(480), Sinus(1100), Pvc(500), Pvc(480),
          Sinus(1100), Pvc(500), Pvc(480), Sinus(1100), Pvc(500), Pvc(480)},
         80,
         {"Normal Sinus Rhythm", "PVC(Premature Ventricular Contraction)"},
         2,
         kVentricularMarkPvc},
        // P waves at their own rate beneath steady escape beats: a complete block, stated
        // with the rhythm that escapes it, also at 50 to 59 per minute.
        {"complete block, narrow escape at 45",
         Dissociated(1333, 860, 7),
         45,
         {"Escape Junctional Rhythm", "Complete AV Block"},
         4,
         0},
        {"complete block, narrow escape at 55",
         Dissociated(1090, 860, 9),
         55,
         {"Junctional Rhythm", "Complete AV Block"},
         4,
         0},
        {"complete block, wide escape at 45",
         Dissociated(1333, 860, 7, 150, -80),
         45,
         {"Ventricular Rhythm", "Complete AV Block"},
         4,
         kVentricularMarkRhythm},
        // A slow wide rhythm (right bundle branch block with a left axis) whose long
        // diastoles show no P wave: the waves taken for P ones wander from beat to beat in
        // distance and axis, so the beats past 270 ms are ventricular and escape the
        // standstill; the waveform stage is then skipped. No P wave found at all reads alike.
        {"wide escape at 31, wandering diastolic waves",
         {SBeat{1920, 192, 164, -84, {21}}, SBeat{1920, 264, 164, -84, {68}},
          SBeat{1920, 346, 164, -84, {81}}, SBeat{1920, 296, 164, -84, {172}},
          SBeat{1920, 386, 164, -84, {-121}}},
         31,
         {"Escape Ventricular Rhythm"},
         4,
         kVentricularMarkRhythm},
        {"wide escape at 31, no P wave", Repeat({SBeat{1920, 0, 164, -84, {}, 0}}, 5), 31,
         {"Escape Ventricular Rhythm"}, 4, kVentricularMarkRhythm},
        // Steady beats with a steady PR are conducted: no dissociation.
        {"sinus bradycardia at 55",
         Repeat({Sinus(1090)}, 9),
         55,
         {"Sinus Bradycardia(HR:50-59)"},
         2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Record(c.beats, c.nRate);
        EXPECT_EQ(Analyse(*d), c.expected);
        EXPECT_EQ(d->Finish.EcgSeverity, c.nSeverity);
        EXPECT_EQ(d->Rhythm.VentricularMark, c.nMark);
    }
}

TEST(RhythmStatements, FallbackNamesTheRegularRunAsPossible) {
    // Sinus and ectopic atrial P waves in turn: no run of either, no finding.
    auto d = Record(Repeat({Sinus(830), SBeat{830, 160, 90, 60, {-80}}}, 10), 72);
    const Texts a = Analyse(*d);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], "(possible)Normal Sinus Rhythm");
    EXPECT_EQ(d->Finish.EcgSeverity, 1);
}

TEST(RhythmStatements, PauseAndSinoatrialBlock) {
    std::vector<SBeat> beats = Repeat({Sinus(800)}, 10);
    beats[5].rr = 1400;
    auto d = Record(beats, 70);
    EXPECT_EQ(Analyse(*d), (Texts{"Normal Sinus Rhythm", "Sinus Pause(pause<=3.0sec)"}));
    EXPECT_EQ(d->Rhythm.PauseLength, 1400);

    beats[5].rr = 1600;
    auto d2 = Record(beats, 70);
    EXPECT_EQ(Analyse(*d2), (Texts{"Normal Sinus Rhythm", "SA Block"}));

    // The older build's table has no "Pause" row: the SA block is its row 32.
    auto d21 = Record(beats, 70, EEngineVariant::Zorvik21);
    EXPECT_EQ(Analyse(*d21), (Texts{"Normal Sinus Rhythm", "SA Block"}));
    EXPECT_STREQ(Zorvik21RhythmStatementRows()[32], "SA Block");
}

TEST(RhythmStatements, CompositeTextsAreCutToTheSlot) {
    static const char* aRows[kRhythmRows];
    static std::string strLong(196, 'x');
    for (int i = 0; i < kRhythmRows; ++i)
        aRows[i] = RhythmStatementRows(0)[i];
    aRows[2] = strLong.c_str();
    auto d = Record(Repeat({Sinus(1333)}, 7), 45);
    d->RhythmStatementTable = aRows;
    ClassifyBeatQrs(*d);
    MarkSinusPAxis(*d);
    TypeBeats(*d);
    ClassifySinusRate(*d, 1, 7);
    ASSERT_EQ(SelectRhythmStatements(*d), 1);
    const std::string s = d->RhythmStatementSlots[1].data();
    EXPECT_EQ(s, strLong + "(HR");
}

TEST(RhythmStatements, DoubleByteTextsAreCutOnWholeCharacters) {
    // Chinese rows are two bytes a character: "(possible)" of two bytes and a text of 99
    // characters make 200 bytes, and the cut at 199 must not split the last character.
    static const char* aRows[kRhythmRows];
    static std::string strText;
    strText.clear();
    for (int i = 0; i < 99; ++i)
        strText += "\xB0\xA1";
    for (int i = 0; i < kRhythmRows; ++i)
        aRows[i] = RhythmStatementRows(2)[i];
    aRows[56] = "xy";
    aRows[3] = strText.c_str();
    const auto beats = Repeat({Sinus(830), SBeat{830, 160, 90, 60, {-80}}}, 10);
    for (int nLanguage : {2, 0}) {
        auto d = Record(beats, 72);
        d->InterpretationContext.nLanguage = nLanguage;
        d->RhythmStatementTable = aRows;
        testsupport::CTempDir dir;
        ecg_engine_test::CWorkingFolder folder(dir.Path());
        RunRhythmAnalysis(*d);
        ASSERT_EQ(d->Finish.RhythmStatementCount, 1);
        const std::string s = d->RhythmStatementSlots[1].data();
        // Double-byte: 2 + 98 whole characters; one byte a character: the slot's 199 bytes.
        EXPECT_EQ(s.size(), nLanguage == 2 ? 198u : 199u) << nLanguage;
        EXPECT_EQ(s.substr(0, 2), "xy");
    }
}

TEST(RhythmStatements, SixtySixBeatsUseTheSixtyFiveTheListsHold) {
    auto d = Record(Repeat({Sinus(450)}, 65), 133);
    d->BeatCount = 66;  // one more than the counted lists hold
    const auto a = Analyse(*d);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], "Sinus Tachycardia(HR>130)");
    EXPECT_EQ(RhythmBeats(*d), 65);
}

TEST(RhythmStatements, CompleteBlockNeedsTwoBeatsForItsEscapeRhythm) {
    // One beat: no read of beat 0 for the escape rhythm's width.
    auto d = Record({SBeat{1600, 300, 90}}, 37);
    Analyse(*d);
    EXPECT_EQ(d->Rhythm.RhythmFindings[185], 0);
    EXPECT_EQ(d->Rhythm.RhythmFindings[186], 0);
}

// Beats as slow sinus windows of real records give them: beats whose P wave was not found
// (PR 0) and "P waves" on the previous T or in noise, longer than the others, with PRs of
// 450 ms and more beside the real ones of 130-180 ms; a sinus cycle that slows with no P wave
// left without a QRS. None is an AV block. The same beats with what a block shows, a P wave
// that no QRS followed or P waves at a rate of their own, are.
TEST(RhythmCriteria, AvConductionOnlyFromPWavesTheRecordShows) {
    auto Beats = [](std::vector<int> rrs, std::vector<int> prs, std::vector<int> qrss) {
        std::vector<SBeat> a;
        for (std::size_t i = 0; i < rrs.size(); ++i) {
            SBeat b{rrs[i], prs[i], qrss.empty() ? 90 : qrss[i]};
            if (prs[i] == 0) {
                b.pAxes = {};
                b.pAmpII = 0;
            }
            a.push_back(b);
        }
        return a;
    };
    // A steady 59 per minute; two P waves on the T's tail are 40 % longer than the others.
    std::vector<SBeat> onTheT = Beats({1034, 1034, 1016, 1002, 1014, 1004, 1010, 996, 992, 988},
                                      {222, 128, 452, 514, 0, 0, 162, 176, 392, 176}, {});
    for (int i : {2, 3, 8})
        onTheT[i].pDur = 130;
    // The sinus cycle slows from 954 to 1378 ms; most QRS measure 120 ms or more.
    const std::vector<int> slowing = {806, 806, 874, 902, 854, 882, 954, 1378, 1242, 1238};
    const std::vector<int> slowingQrs = {112, 138, 160, 124, 122, 116, 112, 120, 112, 110};
    std::vector<SBeat> slowed =
        Beats(slowing, {182, 152, 146, 174, 180, 168, 172, 0, 158, 0}, slowingQrs);
    std::vector<SBeat> dropped =
        Beats(slowing, {182, 152, 146, 174, 180, 168, 172, 172, 158, 160}, slowingQrs);
    dropped[7].pAxes = {60, 60};  // the long interval holds a P wave that was not conducted
    // A Wenckebach cycle whose long intervals hold no P wave but the beat's own.
    std::vector<SBeat> noBlockedP;
    for (int k = 0; k < 3; ++k) {
        for (const SBeat& b : {SBeat{880, 240}, SBeat{880, 320}, SBeat{1440, 160}, SBeat{800, 160}})
            noBlockedP.push_back(b);
    }
    std::vector<SBeat> wenckebach = noBlockedP;
    for (int i : {2, 6, 10})
        wenckebach[i].pAxes = {60, 60};
    // Slow steady beats with P waves missed in half of them and at the ventricles' rate in
    // the others: no atrial timeline of their own.
    std::vector<SBeat> missed = Repeat({SBeat{1300, 160}, SBeat{1300, 0, 90, 60, {}, 0}}, 8);
    // Every other P wave conducted at a steady PR, both found in half the beats: a timeline
    // faster than the ventricles, but conduction, no complete block (nor a 2:1 block told
    // from half the intervals).
    SBeat twoP{1300, 160, 90, 60, {60, 60}};
    twoP.pp = {1950, 650};
    std::vector<SBeat> halfShown = Repeat({twoP, SBeat{1300, 0, 90, 60, {}, 0}}, 8);
    halfShown[0].pp = {0, 650};

    struct {
        const char* name;
        std::vector<SBeat> beats;
        int nRate;
        int nFinding;  // of 152..155, 0 for none
    } cases[] = {
        {"P waves missed and taken from the T", onTheT, 59, 0},
        {"sinus slowing", slowed, 60, 0},
        {"a P wave that no QRS followed", dropped, 60, 153},
        {"long intervals without a P wave", noBlockedP, 62, 0},
        {"Wenckebach", wenckebach, 62, 152},
        {"P waves missed at a steady slow rate", missed, 46, 0},
        {"2:1 conduction, P waves found in half the beats", halfShown, 46, 0},
        {"P waves at a rate of their own", Dissociated(1300, 860, 8), 46, 155},
    };
    for (const auto& c : cases) {
        for (auto v : {EEngineVariant::Zorvik31, EEngineVariant::Zorvik21}) {
            SCOPED_TRACE(std::string(c.name) + (v == EEngineVariant::Zorvik21 ? " (21)" : ""));
            auto d = Record(c.beats, c.nRate, v);
            const Texts a = Analyse(*d);
            for (int f = 152; f <= 155; ++f)
                EXPECT_EQ(d->Rhythm.RhythmFindings[f], f == c.nFinding ? 1 : 0) << f;
            EXPECT_EQ(States(a, "Complete AV Block"), c.nFinding == 155)
                << testing::PrintToString(a);
        }
    }
}

TEST(RepresentativeBeats, DominantLabelAndMedianBeats) {
    // The dominant label is the one most beats carry, the first of equals, and only one that
    // more than one beat carries: two ectopic beats before the rhythm's do not give the axis.
    struct {
        std::vector<int> labels;
        std::vector<int> kept;  // the labels afterwards
        int nCount;             // slot 0 afterwards
    } const cases[] = {
        {{1, 1, 2, 2, 2}, {0, 0, 2, 2, 2}, 3},
        {{2, 1, 2, 1, 3}, {0, 1, 0, 1, 0}, 2},  // a tie: the first label of the two
        {{3, 3, 4, 4, 4, 1, 4}, {0, 0, 4, 4, 4, 0, 4}, 4},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0},  // no label twice: all stay
    };
    for (const auto& c : cases) {
        const int N = static_cast<int>(c.labels.size());
        auto d = Record(Repeat({Sinus()}, N));
        auto& L = d->Rhythm.BeatLabel;
        L[0] = 0;
        for (int i = 1; i <= N; ++i)
            L[i] = c.labels[i - 1];
        KeepDominantBeatLabel(*d);
        EXPECT_EQ(L[0], c.nCount) << testing::PrintToString(c.labels);
        EXPECT_EQ(std::vector<int>(L.begin() + 1, L.begin() + 1 + N), c.kept)
            << testing::PrintToString(c.labels);
    }

    // Two beats: no representative beat; the measures come from beat N div 2 (0-based).
    auto d2 = Record({Sinus(), Sinus()});
    d2->Measurements.RA[LeadII][2] = 777;
    d2->Measurements.RA[LeadII][0] = 2;  // the count, never a measure
    d2->Rhythm.BeatLabel[1] = d2->Rhythm.BeatLabel[2] = 1;
    SelectRepresentativeBeats(*d2);
    for (int l = 0; l < kLeads; ++l)
        EXPECT_EQ(d2->Finish.RepresentativeBeat[l], 0);
    EXPECT_EQ(d2->Rhythm.RepresentativeMeasures.Lead[LeadII].RA, 777);

    // Without a labelled beat the median beat is beat 1.
    auto d3 = Record(Repeat({Sinus()}, 4));
    EXPECT_EQ(MedianBeatIndex(*d3, d3->Measurements.QRSdur), 1);
}

TEST(RepresentativeBeats, StLevelsFollowTheRate) {
    for (int nRate : {120, 121}) {
        auto d = Record(Repeat({Sinus(60000 / nRate)}, 12), nRate);
        for (int i = 1; i <= 12; ++i) {
            d->Measurements.STA[LeadV2][i] = 60;  // at the J point
            d->Measurements.ST60A[LeadV2][i] = 70;
            d->Measurements.ST80A[LeadV2][i] = 80;
        }
        testsupport::CTempDir dir;
        ecg_engine_test::CWorkingFolder folder(dir.Path());
        d->Measurements.GlobalMeasurements[0] = nRate;
        RunInterpretation(*d);
        EXPECT_EQ(d->InterpretationContext.RateSelectedLeadValues[LeadV2], nRate > 120 ? 60 : 80);
        EXPECT_EQ(d->Rhythm.RepresentativeMeasures.Lead[LeadV2].STj, 60);
        EXPECT_EQ(d->Rhythm.RepresentativeMeasures.Lead[LeadV2].SecondStLevel, 80);
    }
}

// Early repolarisation: a modest J point and an ST that rises into a tall T. Read 60 ms after
// the J point, the ST's two later levels lie close and the rise passed for a stable elevation;
// from the J point it does not. A raised, flat ST is still an injury.
TEST(RepresentativeBeats, AnStRisingFromTheJPointIsNoInjury) {
    struct {
        const char* name;
        int nJ, n60, n80;
        bool bInjury;
    } cases[] = {
        {"rising", 60, 250, 300, false},
        {"flat", 300, 310, 320, true},
    };
    for (const auto& c : cases) {
        auto d = Record(Repeat({Sinus(800)}, 12), 75);
        for (int l : {LeadV2, LeadV3, LeadV4, LeadV5}) {
            for (int i = 1; i <= 12; ++i) {
                d->Measurements.STA[l][i] = c.nJ;
                d->Measurements.ST60A[l][i] = c.n60;
                d->Measurements.ST80A[l][i] = c.n80;
            }
        }
        testsupport::CTempDir dir;
        ecg_engine_test::CWorkingFolder folder(dir.Path());
        d->Measurements.GlobalMeasurements[0] = 75;
        RunInterpretation(*d);
        EXPECT_EQ(d->Morphology.MorphologyFindings.StElevation.Region[RegionAnterior] != 0,
                  c.bInjury)
            << c.name;
    }
}

TEST(RhythmReport, LinesAsTheReportFileHoldsThem) {
    EXPECT_EQ(ReportRecordName("C:\\data\\rec01.EKG"), "rec01");
    EXPECT_EQ(ReportRecordName("rec01.raw"), "rec01");
    EXPECT_EQ(ReportRecordName("/tmp/x.y/rec02.ekg"), "rec02");
    EXPECT_EQ(ReportRecordName("/tmp/noext"), "noext");

    testsupport::CTempDir dir;
    ecg_engine_test::CWorkingFolder folder(dir.Path());
    auto d = Record(Repeat({Pvc(400)}, 20), 150);
    d->pszInputArgument = "/x/rec01.EKG";
    RunRhythmAnalysis(*d);
    auto d2 = Record(Repeat({Sinus(1000), Pvc(600)}, 12), 75);
    d2->pszInputArgument = "/x/rec02.ekg";
    RunRhythmAnalysis(*d2);
    auto d3 = Record({});
    d3->pszInputArgument = "/x/rec03.ekg";
    RunRhythmAnalysis(*d3);
    EXPECT_EQ(testsupport::ReadFile(dir / "1"),
              "\r\n- rec01 Rhy :  Ventricular Tachycardia\r\n"
              "- rec01 Res :  markedly abnormal\r\n"
              "\r\n- rec02 Rhy :  Normal Sinus Rhythm, PVC Bigeminy\r\n"
              "\r\n- rec03 Rhy :  Possible Normal Sinus Rhythm\r\n");
    // A report file that cannot be opened: no line, and the caller goes on.
    EXPECT_FALSE(WriteRhythmReport(*d, "/x/rec01.EKG", "no/such/folder/1"));
    EXPECT_FALSE(WriteRhythmReport(*d, "/x/rec01.EKG", nullptr));
}

TEST(StatementLanguage, EveryIndexGivesATableAndOthersEnglish) {
    for (int nLanguage : {-1, 0, 4, 11, 12, 1000}) {
        auto d = Record({});
        d->InterpretationContext.nLanguage = nLanguage;
        SelectStatementLanguage(*d);
        const int nExpected = (nLanguage >= 0 && nLanguage < kStatementLanguages) ? nLanguage : 0;
        EXPECT_EQ(d->RhythmStatementTable, RhythmStatementRows(nExpected)) << nLanguage;
        EXPECT_EQ(d->WaveformStatementTable, WaveformStatementRows(nExpected)) << nLanguage;
    }
    EXPECT_STREQ(RhythmStatementRows(0)[2], "Sinus Bradycardia");
    EXPECT_STREQ(RhythmStatementRows(0)[71], "End_Of_Message__");
    EXPECT_STREQ(WaveformStatementRows(0)[77], "End_Of_Message__");
    EXPECT_STREQ(Zorvik21RhythmStatementRows()[70], "End_Of_Message__");
}

TEST(RhythmCriteria, OlderBuildsCompleteBlockTestsMoreBeatsAndNoBradycardiaExclusion) {
    // Regular slow beats beneath P waves at a rate of their own, whose PR walks from 610 to
    // 710 ms and then lies at 90 to 130 ms in three of nine beats; sinus bradycardia found.
    const std::vector<SBeat> beats = Dissociated(1300, 640, 9, 90, 60, 50);
    ASSERT_EQ(beats[6].pr, 90);
    for (auto v : {EEngineVariant::Zorvik31, EEngineVariant::Zorvik21}) {
        auto d = Record(beats, 46, v);
        d->Rhythm.RhythmFindings[112] = 1;
        DetectCompleteBlock(*d);
        // Three of nine: above 0.3 N but not above 0.4 N; the current build also leaves a
        // sinus bradycardia alone.
        EXPECT_EQ(d->Rhythm.RhythmFindings[155], v == EEngineVariant::Zorvik21 ? 1 : 0);
    }
}

// A regular rhythm's intervals hold two waves, the T and the P; flutter needs more, but for
// 2:1 conduction, where every other flutter wave hides in the QRS or the T.
TEST(RhythmCriteria, FlutterNeedsMoreAtrialWavesThanTheTAndThePOfEachInterval) {
    struct {
        const char* name;
        int pAxis, pAmpII, nOddAxis, nOddBeats, nAtrialWaves, nRr;
        int expected;
    } cases[] = {
        // Every P wave below -90 degrees and small in II (the axis rule).
        {"ectopic atrial rhythm, inverted P waves", -110, -50, 0, 0, 2, 800, 0},
        {"negative flutter waves, three to the interval", -110, -50, 0, 0, 3, 800, 1},
        {"negative flutter waves at 2:1, two to the interval", -110, -50, 0, 0, 2, 430, 1},
        // Small P waves, some with an axis below -90 (the steady-count rule).
        {"sinus rhythm, one odd P axis", 60, 60, -120, 1, 2, 800, 0},
        {"sinus tachycardia, one odd P axis", 60, 60, -120, 1, 2, 430, 0},
        {"steady count of four waves, most P waves below -90", 60, 60, -120, 7, 4, 800, 1},
        // The one wave below -90 points away from every other P wave: no wave of the record's
        // atrial activity, but one the baseline's noise gave.
        {"steady count of four waves, one odd P axis", 60, 60, -120, 1, 4, 800, 0},
    };
    for (const auto& c : cases) {
        std::vector<SBeat> beats = Repeat({SBeat{c.nRr, 160, 90, 60, {c.pAxis}, c.pAmpII}}, 12);
        for (int k = 0; k < c.nOddBeats; ++k)
            beats[5 + k].pAxes = {c.nOddAxis};
        auto d = Record(beats);
        for (int i = 0; i + 1 < 12; ++i)
            d->PWave.AtrialCount[i] = c.nAtrialWaves;
        DetectAtrialFlutter(*d);
        EXPECT_EQ(d->Rhythm.RhythmFindings[124], c.expected) << c.name;
    }
}

TEST(FinishStatements, ClassAndPoorQualityTextsComeFromTheChosenLanguage) {
    for (int nLanguage : {0, 3, 5}) {
        auto d = Record(Repeat({Sinus()}, 5), 75);
        d->InterpretationContext.nLanguage = nLanguage;
        SelectStatementLanguage(*d);
        d->Finish.LeadRatingBeforeFold.fill(LeadGoodQuality);
        d->Finish.LeadRatingBeforeFold[LeadV2] = LeadNoSignal;
        d->Finish.EcgSeverity = 3;
        CollectResultStatements(*d);
        ASSERT_EQ(d->ResultStatements.nCount, 2);
        EXPECT_STREQ(d->ResultStatements.aText[0].data(), RhythmStatementRows(nLanguage)[70]);
        EXPECT_STREQ(d->ResultStatements.aText[1].data(), RhythmStatementRows(nLanguage)[64]);
    }
}
