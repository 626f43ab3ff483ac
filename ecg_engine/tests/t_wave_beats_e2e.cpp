// Both engine programs, in every analysis mode, on records whose T waves are large or carry a
// beat: a paced beat's large T wave is no beat, nor is the T wave of a beat before the record
// that the record starts in, however wide and slow the QRS beside it; a ventricular beat that
// falls on a T wave is one. Every beat is listed and no other: the QRS of the n-th listed beat,
// widened by 50 ms either side, holds the generator's n-th onset (a beat on a T wave may be
// taken to start where the T wave's rise does).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_runs.h"
#include "synth_record.h"

using namespace ecg_engine_test;

namespace {

// Ventricular pacing at 60 per minute with complete AV block (P waves at 75 per minute of their
// own), on an ordinary resting ECG: a pacing spike, a wide QRS of 160 ms and a discordant T
// wave of 0.7 mV at most that starts 120 ms after it.
const std::string kPaced =
    "--vlimb R:1000:50,S:-400:30 --vchest R:1000:50,S:-400:30 --t 700 --qt 440 --st 60 "
    "--p 100 --ptimeline 75:120 --noise 10 --drift 150 --seed 3 ";
// Sinus beats whose T waves last 244 ms (QT 400 ms) on an ordinary resting ECG.
const std::string kLongT = "--qt 400 --noise 10 --drift 150 --seed 3 ";

struct STWaveCase {
    const char* name;
    std::string options;
    int nRate;                 // the heart rate every run reads; 0: not judged
    const char* pszAlso;       // a statement every run makes; nullptr: none
    const char* pszForbidden;  // a text no statement holds; nullptr: none
    friend void PrintTo(const STWaveCase& c, std::ostream* os) { *os << c.options; }
};

const STWaveCase kCases[] = {
    {"PacedAt60", kPaced + "--first 250 --script VP" + Repeat(",VP:1000", 9), 60, nullptr, "PVC"},
    // The record starts 300 ms after a paced beat, in its T wave.
    {"PacedAt60FromATWave", kPaced + "--first -150 --script VP" + Repeat(",VP:1000", 10), 60,
     nullptr, "PVC"},
    // A ventricular beat 420 ms after a paced one, on its T wave; the pacing waits 1 s after it.
    {"BeatOnAPacedTWave",
     kPaced + "--first 250 --script VP,VP:1000,VP:1000,V:420" + Repeat(",VP:1000", 5), 0, nullptr,
     nullptr},
    // A PVC 320 ms after a sinus beat, on its T wave's fall, and the same in bigeminy.
    {"PvcOnTheTWave", kLongT + "--script S,S:800,S:800,S:800,V:320,S:1280" + Repeat(",S:800", 4),
     75, "PVC(Premature Ventricular Contraction)", nullptr},
    {"PvcBigeminyOnTheTWaves", kLongT + "--script S" + Repeat(",V:340,S:1260", 5), 0,
     "PVC Bigeminy", nullptr},
};

class TWaveBeats : public ::testing::TestWithParam<STWaveCase> {};

TEST_P(TWaveBeats, EveryBeatListedAndNoTWave) {
    const STWaveCase& c = GetParam();
    testsupport::CTempDir dir;
    MakeRecord(dir / "rec.raw", c.options);
    std::vector<int> truth;
    for (int nOnset : JsonInts(testsupport::ReadFile(dir / "rec.raw.json"), "qrs_onset")) {
        if (nOnset >= 0 && nOnset + 100 < 5000)
            truth.push_back(nOnset);
    }
    for (const auto& run : kRuns) {
        std::vector<std::string> args = {run.bZorvik21 ? ZORVIK21_PATH : ZORVIK31_PATH,
                                         dir / "rec.raw"};
        args.insert(args.end(), run.numbers.begin(), run.numbers.end());
        ASSERT_EQ(RunIn(dir.Path(), args), 0) << run.name;
        CWaveBuffer wave;
        CEkgRecordInfo info;
        CMorphologyTable morph;
        ASSERT_TRUE(ReadEkgFile(dir / "rec.ksi", &wave, &info, &morph, 0)) << run.name;
        ASSERT_EQ(info.m_arrays.Count(2), static_cast<int>(truth.size())) << run.name;
        for (std::size_t b = 0; b < truth.size(); ++b) {
            const int n = static_cast<int>(b) + 1;
            EXPECT_GE(truth[b], info.m_arrays.Value(2, n) - 25) << run.name << ", beat " << b;
            EXPECT_LE(truth[b], info.m_arrays.Value(3, n) + 25) << run.name << ", beat " << b;
        }
        if (c.nRate != 0) {
            EXPECT_EQ(info.GetGlobalValue(0), c.nRate) << run.name;
        }
        const auto& statements = info.GetStatements();
        if (c.pszAlso) {
            EXPECT_NE(std::find(statements.begin(), statements.end(), c.pszAlso), statements.end())
                << run.name;
        }
        for (const auto& s : statements) {
            EXPECT_EQ(s.find("Poor data quality"), std::string::npos) << run.name;
            if (c.pszForbidden) {
                EXPECT_EQ(s.find(c.pszForbidden), std::string::npos) << run.name << ": " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, TWaveBeats, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
