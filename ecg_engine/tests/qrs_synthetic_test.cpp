// Detection and QRS recognition on synthetic records whose beats, waves and axis are known
// (tools/ecgsynth), and on hostile records under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ecg_engine/debug_output.h"
#include "ecg_engine/qrs_stages.h"
#include "synth_record.h"

using namespace ecg_engine;
using namespace ecg_engine_test;

namespace {

constexpr int kToleranceSamples = 5;  // 10 ms

int AngleDifference(int a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return static_cast<int>(std::lround(d > 180 ? 360 - d : d));
}

// Every beat found and no other, boundaries within 10 ms, the built types and the rate.
void ExpectRecordMatchesTruth(const CEngineData& d, const SSynthTruth& truth, double dRate) {
    const auto& q = d.Qrs;
    const int nBeats = static_cast<int>(truth.aOnset.size());
    ASSERT_EQ(d.Detection.IOQm.qrs_num, nBeats);
    for (int l = 0; l < kLeads; ++l)
        ASSERT_EQ(q.LeadBeatList.nCount[l], nBeats) << kLeadNames[l];
    for (int b = 0; b < nBeats; ++b) {
        EXPECT_NEAR(q.GlobalQrsOnset[b], truth.aOnset[b], kToleranceSamples) << "beat " << b;
        EXPECT_NEAR(q.GlobalQrsOffset[b], truth.aOffset[b], kToleranceSamples) << "beat " << b;
        for (int l = 0; l < kLeads; ++l) {
            if (!truth.aLeadType[l].empty()) {
                EXPECT_STREQ(QrsTypeText(q.QrsComplexType[l][b]), truth.aLeadType[l].c_str())
                    << kLeadNames[l] << " beat " << b;
            }
        }
    }
    EXPECT_NEAR(q.QrsRate, dRate, 1.0);
}

struct SRateCase {
    const char* pszRate;
    const char* pszMode;  // 2 unfiltered, 1 filter set B
};

class QrsRateTest : public ::testing::TestWithParam<SRateCase> {};

TEST_P(QrsRateTest, FindsEveryBeatWithItsBoundariesTypesAndAxis) {
    testsupport::CTempDir dir;
    const std::string path = dir / "rec.raw";
    const SSynthTruth truth = MakeSynthRecord(path, {"--rate", GetParam().pszRate});
    auto d = RunQrsStagesOn(path, GetParam().pszMode);
    ExpectRecordMatchesTruth(*d, truth, std::atof(GetParam().pszRate));
    // The default vector points at 60 degrees; the engine's constant makes that 59 when the
    // three lead sums are exactly proportional.
    for (int b = 0; b < d->Detection.IOQm.qrs_num; ++b)
        EXPECT_LE(AngleDifference(d->Qrs.BeatQrsAxis[b], truth.dAxis), 2) << "beat " << b;
    EXPECT_LE(AngleDifference(d->Qrs.MedianQrsAxis, truth.dAxis), 2);
    // Each boundary may be 10 ms off.
    EXPECT_NEAR(d->Qrs.MedianQrsDuration, 96, 20);
}

INSTANTIATE_TEST_SUITE_P(Rates, QrsRateTest,
                         ::testing::Values(SRateCase{"40", "2"}, SRateCase{"60", "2"},
                                           SRateCase{"120", "2"}, SRateCase{"180", "2"},
                                           SRateCase{"40", "1"}, SRateCase{"60", "1"},
                                           SRateCase{"120", "1"}, SRateCase{"180", "1"}));

// Wide ventricular couplets and triplets among sinus beats, also in the first and last
// 200 ms of the record, on an ordinary resting ECG: every beat whose QRS lies in the record
// is found (within 60 ms of its onset) and no other.
TEST(QrsSynthetic, WideCoupletsAndTripletsUpToTheRecordsEdges) {
    const char* const aScripts[] = {
        "--first 20 --vamp 1.0 --script V,V:460,V:460,S:1100,S:800,S:800,V:500,V:480,S:1100,"
        "S:800,S:800,S:800,V:500,V:480,S:1100",
        "--first 60 --vamp 0.7 --script S,S:800,S:800,V:500,V:480,V:460,S:1100,S:800,S:800,"
        "V:500,V:480,S:1100,V:500,V:480,V:460,V:460",
        "--first 100 --vamp 0.6 --vlimb R:1000:34,S:-800:46 --vchest R:1000:34,S:-800:46 "
        "--script S,V:500,V:480,S:1100,S:800,V:500,V:480,S:1100,S:800,V:500,V:480,V:460,"
        "S:1000,V:480,V:460,V:460",
        "--first 30 --vamp 0.6 --script V,V:480,S:1100,S:800,S:800,V:500,V:480,S:1100,S:800,"
        "S:800,V:500,V:480,S:1100,V:500",
        "--first 150 --onelead II --vamp 0.6 --script S,S:800,S:800,V:500,V:480,S:1100,S:800,"
        "S:800,V:500,V:480,S:1100,S:800,V:500,V:480,S:1060",
    };
    for (const char* pszScript : aScripts) {
        for (const char* pszMode : {"1", "2"}) {
            SCOPED_TRACE(std::string(pszScript) + ", mode " + pszMode);
            testsupport::CTempDir dir;
            const std::string path = dir / "rec.raw";
            std::vector<std::string> args = {"--noise", "10", "--drift", "150", "--seed", "3"};
            std::istringstream in(pszScript);
            for (std::string s; in >> s;)
                args.push_back(s);
            const SSynthTruth truth = MakeSynthRecord(path, args);
            std::vector<int> aExpected;
            for (std::size_t b = 0; b < truth.aOnset.size(); ++b) {
                if (truth.aOffset[b] <= 4999)
                    aExpected.push_back(truth.aOnset[b]);
            }
            auto d = RunQrsStagesOn(path, pszMode);
            const auto& q = d->Qrs;
            ASSERT_EQ(q.LeadBeatList.nCount[LeadII], static_cast<int>(aExpected.size()));
            for (std::size_t b = 0; b < aExpected.size(); ++b)
                EXPECT_NEAR(q.GlobalQrsOnset[b], aExpected[b], 30) << "beat " << b;
        }
    }
}

TEST(QrsSynthetic, AxisFollowsTheFrontalVector) {
    testsupport::CTempDir dir;
    for (int nAxis : {-60, -30, 0, 30, 60, 90, 120, 150, 180}) {
        const std::string path = dir / ("axis" + std::to_string(nAxis + 100) + ".raw");
        const SSynthTruth truth = MakeSynthRecord(path, {"--axis", std::to_string(nAxis)});
        auto d = RunQrsStagesOn(path, "1");
        ASSERT_EQ(d->Detection.IOQm.qrs_num, static_cast<int>(truth.aOnset.size()));
        for (int b = 0; b < d->Detection.IOQm.qrs_num; ++b)
            EXPECT_LE(AngleDifference(d->Qrs.BeatQrsAxis[b], nAxis), 2)
                << "axis " << nAxis << " beat " << b << " got " << d->Qrs.BeatQrsAxis[b];
    }
}

TEST(QrsSynthetic, DisturbedRecordsKeepBeatsBoundariesAndAxis) {
    testsupport::CTempDir dir;
    struct {
        std::vector<std::string> args;
        bool bAxisPerBeat;
    } const cases[] = {
        {{"--hum", "20", "--noise", "8", "--seed", "3"}, true},
        {{"--hum", "20:60", "--noise", "8", "--seed", "4"}, true},
        // A drift moves the level between the pre-onset baseline and each wave peak: the
        // beats and boundaries stay, each beat's axis scatters by several degrees.
        {{"--drift", "150", "--noise", "8", "--seed", "3"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir / ("rec" + std::to_string(n++) + ".ekg");
        std::vector<std::string> args = {"--rate", "75"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const SSynthTruth truth = MakeSynthRecord(path, args);
        const int nAc = c.args[1] == "20:60" ? 2 : 1;
        auto d = RunQrsStagesOn(path, "1", nAc);
        ASSERT_EQ(d->Detection.IOQm.qrs_num, static_cast<int>(truth.aOnset.size()));
        for (int b = 0; b < d->Detection.IOQm.qrs_num; ++b) {
            EXPECT_NEAR(d->Qrs.GlobalQrsOnset[b], truth.aOnset[b], kToleranceSamples);
            EXPECT_NEAR(d->Qrs.GlobalQrsOffset[b], truth.aOffset[b], kToleranceSamples);
            if (c.bAxisPerBeat) {
                EXPECT_LE(AngleDifference(d->Qrs.BeatQrsAxis[b], truth.dAxis), 2) << "beat " << b;
            }
        }
        EXPECT_NEAR(d->Qrs.QrsRate, 75, 1);
    }
}

// A delta wave's slow upstroke belongs to the QRS: the onset lies where it starts, not on
// the steep part after it, so that the P wave ends before it and the R wave holds its slur,
// and the beat is marked as starting with a delta wave, also where the onset lies at the
// delta's start already or a few samples up it (a delta straight after the P wave, whose
// slope before such an onset is too short to count). A 2:1 flutter wave's slope into
// every QRS starts at no level: no delta wave, and the onsets stay at the QRS.
TEST(QrsSynthetic, QrsOnsetLiesAtTheStartOfADeltaWave) {
    struct SCase {
        std::string name;
        std::vector<std::string> options;
        const char* pszMode;
        bool bDelta;
    };
    std::vector<SCase> cases;
    for (const char* pszRate : {"50", "75"}) {
        for (int nDelta : {20, 30, 40}) {
            cases.push_back({"rate " + std::string(pszRate) + " delta " + std::to_string(nDelta),
                             {"--rate", pszRate, "--delta", std::to_string(nDelta), "--pr",
                              std::to_string(nDelta + 10), "--noise", "10", "--drift", "150",
                              "--seed", std::to_string(nDelta)},
                             "1",
                             true});
        }
    }
    for (const char* pszRate : {"45", "50", "60"}) {
        for (const char* pszMode : {"0", "1", "2"}) {
            cases.push_back({"delta straight after the P wave, rate " + std::string(pszRate) +
                                 " mode " + pszMode,
                             {"--rate", pszRate, "--delta", "20", "--pdur", "40", "--pr", "20",
                              "--noise", "10", "--drift", "150", "--seed", "3"},
                             pszMode,
                             true});
        }
    }
    cases.push_back({"2:1 flutter",
                     {"--rate", "145", "--p", "0", "--flutter", "290:145", "--flutteraxis", "-100",
                      "--noise", "10", "--drift", "150", "--seed", "3"},
                     "1",
                     false});
    testsupport::CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "rec.ekg";
        const SSynthTruth truth = MakeSynthRecord(path, c.options);
        auto d = RunQrsStagesOn(path, c.pszMode);
        const int nBeats = d->Detection.IOQm.qrs_num;
        ASSERT_EQ(nBeats, static_cast<int>(truth.aOnset.size()));
        for (int b = 0; b < nBeats; ++b) {
            EXPECT_NEAR(d->Qrs.GlobalQrsOnset[b], truth.aOnset[b], kToleranceSamples)
                << "beat " << b;
            EXPECT_EQ(d->Qrs.DeltaWave[b], c.bDelta ? 1 : 0) << "beat " << b;
            // Lead II's onset, whose R wave the pre-excitation criterion may measure, lies
            // no later than the delta's start, not a few samples up its slope.
            if (c.bDelta) {
                EXPECT_LE(d->Qrs.LeadBeatList.onset[LeadII][b], truth.aOnset[b]) << "beat " << b;
            }
        }
    }
}

// An S whose return to the baseline pauses on its way, as one lead of a recording sampled at
// 128 Hz shows it (a shoulder, or a notch where the lead dips again), far off the baseline:
// the QRS ends where the lead regains the baseline, not at the pause, whichever way the slope
// leans there and however deep the first trough lay. Drawn as one lead in every channel with
// a second S lobe that starts before the first one ends, with the noise of a resting record.
TEST(QrsSynthetic, AnSThatPausesOnItsWayBackEndsAtTheBaseline) {
    struct {
        const char* name;
        const char* pszLobes;
    } const shapes[] = {
        {"a shoulder", "R:1000:20,S:-900:16,X:0:-10,S:-300:36"},
        {"a notch", "R:1000:20,S:-900:16,X:0:-8,S:-350:40"},
    };
    testsupport::CTempDir dir;
    for (const auto& shape : shapes) {
        for (const char* pszMode : {"0", "1", "2"}) {
            SCOPED_TRACE(std::string(shape.name) + " mode " + pszMode);
            const std::string path = dir / "rec.ekg";
            const SSynthTruth truth =
                MakeSynthRecord(path, {"--rate", "70", "--limb", shape.pszLobes, "--onelead", "II",
                                       "--noise", "10", "--seed", "3"});
            auto d = RunQrsStagesOn(path, pszMode);
            ASSERT_EQ(d->Detection.IOQm.qrs_num, static_cast<int>(truth.aOnset.size()));
            for (int b = 0; b < d->Detection.IOQm.qrs_num; ++b) {
                EXPECT_NEAR(d->Qrs.GlobalQrsOnset[b], truth.aOnset[b], kToleranceSamples)
                    << "beat " << b;
                EXPECT_NEAR(d->Qrs.GlobalQrsOffset[b], truth.aOffset[b], kToleranceSamples)
                    << "beat " << b;
            }
        }
    }
}

// A slow, low 2:1 flutter wave's rounded trough is as flat as the level a delta wave leaves,
// and its return slopes into every QRS, but only in the limb leads and V1: no delta wave.
TEST(QrsSynthetic, SlowFlutterWaveIsNoDeltaWave) {
    testsupport::CTempDir dir;
    const std::string path = dir / "rec.ekg";
    MakeSynthRecord(path,
                    {"--rate", "120", "--p", "0", "--flutter", "240:80", "--flutteraxis", "70"});
    auto d = RunQrsStagesOn(path, "0");
    ASSERT_GT(d->Detection.IOQm.qrs_num, 15);
    for (int b = 0; b < d->Detection.IOQm.qrs_num; ++b)
        EXPECT_EQ(d->Qrs.DeltaWave[b], 0) << "beat " << b;
}

TEST(QrsSynthetic, FlatRecordFailsTheStageAndTheRunStillEndsWell) {
    testsupport::CTempDir dir;
    const std::string path = dir / "flat.raw";
    MakeSynthRecord(path, {"--flat"});
    auto d = RunEngineOn(path, "1", "1", true);  // EngineMain returned 0 inside
    for (int r = 0; r < kIndependentLeads; ++r)
        EXPECT_EQ(d->Detection.LeadQuality[r], LeadNoSignal);
    EXPECT_EQ(d->Detection.IOQm.qrs_num, 0);
    EXPECT_EQ(d->Qrs.LeadBeatList.nCount[LeadII], 0);
    // The quality log was written before the stage gave up, and the finish step ran.
    const std::string log = testsupport::ReadFile(dir / "flat/Debug_Ecg_Event_Qm.log");
    EXPECT_NE(log.find("NO SIGNAL"), std::string::npos);
    EXPECT_TRUE(testsupport::Exists(dir / "flat/Debug_Debug_Save.dat"));
    EXPECT_TRUE(testsupport::Exists(dir / "flat.ksi"));
    EXPECT_TRUE(testsupport::Exists(dir / "flat.txt"));
}

TEST(QrsSynthetic, DebugRunWritesTheRecognitionLogAndRows) {
    testsupport::CTempDir dir;
    const std::string path = dir / "rec.raw";
    MakeSynthRecord(path, {"--rate", "60"});
    auto d = RunQrsStagesOn(path, "1", 1, true);
    const std::string log = testsupport::ReadFile(dir / "rec/Debug_Ecg_Event_Qrs.log");
    EXPECT_NE(log.find("[QRS Complex Type check result]"), std::string::npos);
    EXPECT_NE(log.find("     RS "), std::string::npos);
    int nQrsRows = 0;
    for (const auto& name : d->DebugDumpRows.aNames)
        nQrsRows += name.rfind("Qrs_", 0) == 0 || name.rfind("OnOff", 0) == 0;
    EXPECT_EQ(nQrsRows, 36);
}

TEST(QrsSynthetic, ComplexTypesFollowTheBuiltShapes) {
    testsupport::CTempDir dir;
    const std::string path = dir / "shapes.raw";
    const SSynthTruth truth = MakeSynthRecord(
        path, {"--rate", "70", "--axis", "-30", "--V1", "Q:-1200:48", "--V2", "R:1500:48", "--V3",
               "R:800:16,S:-600:16,R:500:16", "--V4", "Q:-300:12,R:1500:24,S:-400:12", "--V5",
               "Q:-200:14,R:1600:34", "--V6", "R:900:12,S:-500:12,R:600:12,S:-300:12"});
    for (const char* pszMode : {"2", "1"}) {
        auto d = RunQrsStagesOn(path, pszMode);
        ExpectRecordMatchesTruth(*d, truth, 70);
    }
}

// At 300 per minute lead II gives 32 windows or more in the first pass: the short integration
// window stays, and at 60 per minute the second pass runs with the long one.
TEST(QrsSynthetic, IntegrationWindowFollowsTheRateOfLeadII) {
    testsupport::CTempDir dir;
    const std::vector<std::string> narrow = {"--p",    "0",
                                             "--t",    "0",
                                             "--limb", "R:1000:14,S:-250:10",
                                             "--V1",   "R:200:10,S:-1200:14",
                                             "--V2",   "R:500:10,S:-1400:14",
                                             "--V3",   "R:900:12,S:-900:12",
                                             "--V4",   "R:1500:14,S:-500:10",
                                             "--V5",   "R:1600:14,S:-300:10",
                                             "--V6",   "R:1200:24"};
    for (const char* pszRate : {"300", "60"}) {
        std::vector<std::string> args = {"--rate", pszRate};
        args.insert(args.end(), narrow.begin(), narrow.end());
        const std::string path = dir / (std::string("r") + pszRate + ".raw");
        const SSynthTruth truth = MakeSynthRecord(path, args);
        auto d = RunQrsStagesOn(path, "1");
        EXPECT_EQ(d->DetectionFlag, std::string(pszRate) == "300" ? 1 : 0);
        EXPECT_EQ(d->Detection.IOQm.qrs_num, static_cast<int>(truth.aOnset.size())) << pszRate;
    }
}

// Hostile inputs must run through every stage without a sanitizer report.
TEST(QrsSynthetic, HostileRecordsRunThrough) {
    testsupport::CTempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--random", "--seed", "5"},
        {"--rate", "70", "--truncate", "60000"},
        {"--rate", "70", "--saturate"},
        {"--rate", "70", "--spikes", "40", "--noise", "30"},
        {"--rate", "300",
         "--p",    "0",
         "--t",    "0",
         "--limb", "R:1000:14,S:-250:10",
         "--V1",   "R:200:10,S:-1200:14",
         "--V2",   "R:500:10,S:-1400:14",
         "--V3",   "R:900:12,S:-900:12",
         "--V4",   "R:1500:14,S:-500:10",
         "--V5",   "R:1600:14,S:-300:10",
         "--V6",   "R:1200:24"},
        {"--rate", "60",     "--limb", "R:30:4", "--V1",   "R:30:4", "--V2",
         "R:30:4", "--V3",   "R:30:4", "--V4",   "R:30:4", "--V5",   "R:30:4",
         "--V6",   "R:30:4", "--p",    "0",      "--t",    "0"},
    };
    int n = 0;
    for (const auto& args : cases) {
        for (const char* pszMode : {"0", "1", "2"}) {
            const std::string path = dir / ("hostile" + std::to_string(n++) + ".raw");
            MakeSynthRecord(path, args);
            auto d = RunQrsStagesOn(path, pszMode, 2);
            EXPECT_LE(d->Detection.IOQm.qrs_num, kMaxBeats);
            for (int l = 0; l < kLeads; ++l)
                EXPECT_LE(d->Qrs.LeadBeatList.nCount[l], kMaxBeats);
        }
    }
}

}  // namespace
