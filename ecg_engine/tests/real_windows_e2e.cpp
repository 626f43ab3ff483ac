// The engine on real recordings: ten-second windows of public ECG databases with the beats and
// rhythm their cardiologists or challenge experts gave (data/real, its README holds the
// attribution). Zorvik31 runs on a copy of each window through its command line. Every reference
// R peak must lie inside a detected QRS widened by 75 ms on each side (each QRS used once), no QRS
// may be left over, and of the rhythm statements watched here the window carries exactly those
// its row names. A window the engine still reads wrong is listed with what it gets wrong and why;
// the test holds it to exactly that, so that a mend, or a new fault, shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "real_windows.h"
#include "record_fixture.h"

using namespace ecg_engine_test;

namespace {

const std::string kData = REAL_WINDOWS_DIR;
constexpr const char* kAnySinus = "any sinus";

struct SRealWindow {
    const char* szFile;
    const char* szStated;       // watched statements the window carries, '|' between them
    const char* szFree;         // watched statements not judged on this window
    const char* szKnownFaults;  // nullptr, or the faults the engine still shows here
    const char* szWhy;
};

void PrintTo(const SRealWindow& w, std::ostream* os) {
    *os << w.szFile;
}

class RealWindows : public ::testing::TestWithParam<SRealWindow> {};

TEST_P(RealWindows, BeatsAndRhythmStatementsAsTheReference) {
    const SRealWindow& w = GetParam();
    const std::vector<int> aPeaks =
        ReferencePeaks(testsupport::ReadFile(kData + "/references.json"), w.szFile);
    ASSERT_FALSE(aPeaks.empty()) << w.szFile;

    testsupport::CTempDir dir;
    const std::string strRecord = dir / w.szFile;
    ASSERT_TRUE(
        testsupport::WriteFile(strRecord, testsupport::ReadFile(kData + "/windows/" + w.szFile)));
    ASSERT_EQ(RunOnEach(ZORVIK31_PATH, dir.Path(), {w.szFile}, kWindowRunNumbers, 1)[0], 0);
    const std::string strKsi = strRecord.substr(0, strRecord.size() - 4) + ".ksi";
    const SReading reading = ReadResult(strKsi);
    ASSERT_TRUE(reading.bRead) << strKsi;

    const SBeatFaults beats = JudgeBeats(aPeaks, reading);
    std::vector<std::string> aFaults = beats.aFaults;
    const std::vector<std::string> aStated = Split(w.szStated), aFree = Split(w.szFree);
    auto has = [](const std::vector<std::string>& a, const std::string& s) {
        return std::find(a.begin(), a.end(), s) != a.end();
    };
    const std::vector<std::string> aSeen = WatchedStatements(reading);
    for (const auto& s : aStated)
        if (!has(aSeen, s))
            aFaults.push_back("lacks " + s);
    for (const auto& s : aSeen) {
        const bool bSinus = s.find("Sinus") != std::string::npos;
        if (!has(aStated, s) && !has(aFree, s) && !(bSinus && has(aFree, kAnySinus)))
            aFaults.push_back("states " + s);
    }

    const std::string strFaults = Joined(aFaults);
    const std::string strShown =
        "\n  statements: " + Joined(reading.aStatements) + "\n  extra QRS at:" + beats.strExtra;
    if (!w.szKnownFaults)
        EXPECT_EQ(strFaults, "") << w.szFile << strShown;
    else
        EXPECT_EQ(strFaults, w.szKnownFaults)
            << w.szFile << " was listed as read wrong (" << w.szWhy
            << "); it now reads otherwise: mend the list" << strShown;
}

// One row a window: the watched statements it carries, those not judged on it (beats without
// type leave the premature-beat statements open; "other rhythm" leaves the sinus statement
// open), and what the engine still reads wrong there. The sinus rate class follows the
// reference's mean rate (mitdb208_0062: 102/min, its sinus beats at 105/min).
const char* const kUntyped = "PVC|PAC|PJC|PAC Bigeminy|PVC Bigeminy|PVC Trigeminy|short run of PVC";

const SRealWindow kWindows[] = {
    {"mitdb100_0000.ekg", "Normal Sinus Rhythm", "PAC", nullptr, nullptr},
    {"mitdb100_0300.ekg", "Normal Sinus Rhythm", "", nullptr, nullptr},
    {"mitdb100_0848.ekg", "Normal Sinus Rhythm", "PAC", nullptr, nullptr},
    {"mitdb105_0010.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"mitdb105_0200.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"mitdb105_0640.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"mitdb105_1020.ekg", "Normal Sinus Rhythm", "", nullptr, nullptr},
    {"mitdb208_0000.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"mitdb208_0062.ekg", "Sinus Tachycardia(HR:100-130)|PVC|PVC Trigeminy", "", nullptr, nullptr},
    {"mitdb208_0470.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"mitdb208_0930.ekg", "Normal Sinus Rhythm|PVC", "", nullptr, nullptr},
    {"svdb800_0050.ekg", "Normal Sinus Rhythm", "PAC", nullptr, nullptr},
    // The reference holds a bigeminal run of three cycles under its sinus rhythm label.
    {"svdb800_0580.ekg", "Normal Sinus Rhythm|PVC", "PVC Bigeminy", nullptr, nullptr},
    {"ptb_s0010_01.ekg", "Normal Sinus Rhythm", kUntyped, nullptr, nullptr},
    {"cinc17_A00001.ekg", "Normal Sinus Rhythm", kUntyped, nullptr, nullptr},
    {"cinc17_A00004.ekg", "Atrial Fibrillation", kUntyped, nullptr, nullptr},
    {"cinc17_A00009.ekg", "Atrial Fibrillation", kUntyped, nullptr, nullptr},
    {"cinc17_A00013.ekg", "",
     "any sinus|PVC|PAC|PJC|PAC Bigeminy|PVC Bigeminy|PVC Trigeminy|short run of PVC", nullptr,
     nullptr},
    {"cinc17_A00087.ekg", "Atrial Fibrillation", kUntyped, nullptr, nullptr},
    {"cinc17_A00090.ekg", "Atrial Fibrillation", kUntyped, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Development, RealWindows, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<SRealWindow>& info) {
                             std::string s = info.param.szFile;
                             s = s.substr(0, s.find('.'));
                             return s;
                         });

// A record taken in 60 Hz mode holds 12 s, 6000 samples a lead; the engine analyses its first
// 10 s. A real window, continued by its own first two seconds and written by the control's
// record writers in 60 Hz mode (the whole record file, and the engine input file that holds
// only the lead blocks and the pacemaker list), reads as the window itself: the same sinus
// rhythm at the same rate, and a result file equal byte for byte, in both engine programs.
struct SSixtyHzWindow {
    const char* szFile;
    const char* szRhythm;
    int nRate;
};

void PrintTo(const SSixtyHzWindow& w, std::ostream* os) {
    *os << w.szFile;
}

class SixtyHzRecords : public ::testing::TestWithParam<SSixtyHzWindow> {};

TEST_P(SixtyHzRecords, ReadAsTheirFirstTenSeconds) {
    const SSixtyHzWindow& w = GetParam();
    testsupport::CTempDir dir;
    const std::string strWindow = kData + "/windows/" + w.szFile;
    CWaveBuffer wave;
    CEkgRecordInfo info;
    CMorphologyTable morph;
    ASSERT_TRUE(ReadEkgFile(strWindow, &wave, &info, &morph, 0));
    CWaveBuffer wave60;
    ASSERT_TRUE(wave60.CreateLeads(ekgfile::SamplesForMode(1), 2));
    wave60.SetUserValue(1);
    for (int l = 0; l < ekgfile::kLeads; ++l)
        for (UINT s = 0; s < wave60.GetSamplesPerChannel(); ++s)
            wave60.SetSample(l, s, wave.GetSample(l, s % wave.GetSamplesPerChannel()));

    ASSERT_TRUE(testsupport::WriteFile(dir / "rec50.ekg", testsupport::ReadFile(strWindow)));
    ASSERT_TRUE(WriteEkgFile(dir / "rec60.raw", &wave60, &info, &morph));
    const std::string strInput = WriteEngineInputTo(&wave60, dir / "input");
    ASSERT_EQ(strInput, dir / "input/__temp.raw");
    ASSERT_EQ(testsupport::ReadFile(dir / "rec60.raw").size(), 156900u);
    ASSERT_EQ(testsupport::ReadFile(strInput).size(), 150402u);

    const struct {
        const char* pszProgram;
        std::vector<std::string> numbers;
    } programs[] = {{ZORVIK31_PATH, kWindowRunNumbers}, {ZORVIK21_PATH, {"1", "1", "1", "0"}}};
    for (const auto& p : programs) {
        const std::string aRecords[] = {dir / "rec50.ekg", dir / "rec60.raw", strInput};
        for (const auto& strRecord : aRecords)
            ASSERT_EQ(RunOnEach(p.pszProgram, FolderOf(strRecord), {strRecord}, p.numbers, 1)[0], 0)
                << strRecord;
        const std::string strKsi50 = dir / "rec50.ksi";
        const SReading r50 = ReadResult(strKsi50);
        ASSERT_FALSE(r50.aStatements.empty()) << p.pszProgram;
        EXPECT_EQ(r50.aStatements[0], w.szRhythm) << p.pszProgram;
        // The rate is the mean interval between QRS starts: where a beat's start is unsure by
        // a few samples (a premature beat on a record drawn at 128 Hz), it moves by one.
        EXPECT_NEAR(r50.nHeartRate, w.nRate, 1) << p.pszProgram;
        for (const std::string& strKsi : {dir / "rec60.ksi", dir / "input/__temp.ksi"}) {
            const SReading r60 = ReadResult(strKsi);
            EXPECT_EQ(r60.aStatements, r50.aStatements) << strKsi << ", " << p.pszProgram;
            EXPECT_EQ(r60.nHeartRate, r50.nHeartRate) << strKsi << ", " << p.pszProgram;
            int nStatus = -1;
            testsupport::RunCommand(
                "cmp " + testsupport::ShellQuote(strKsi50) + " " + testsupport::ShellQuote(strKsi),
                &nStatus);
            EXPECT_EQ(nStatus, 0) << strKsi << ", " << p.pszProgram;
        }
    }
}

const SSixtyHzWindow kSixtyHzWindows[] = {
    {"mitdb100_0300.ekg", "Normal Sinus Rhythm", 74},
    // The expert's beat annotations give 61.8 a minute by the engine's rule.
    {"svdb800_0050.ekg", "Normal Sinus Rhythm", 62},
};

INSTANTIATE_TEST_SUITE_P(Development, SixtyHzRecords, ::testing::ValuesIn(kSixtyHzWindows),
                         [](const ::testing::TestParamInfo<SSixtyHzWindow>& info) {
                             std::string s = info.param.szFile;
                             return s.substr(0, s.find('.'));
                         });

}  // namespace
