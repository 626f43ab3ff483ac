// The engine on the wide development set: 192 ten-second windows of the same public databases
// as data/real (data/wide holds the archive as it came, with the attribution in its README).
// Each group of windows is one test: the archive is unpacked into the test's own folder and
// Zorvik31 runs on every window of the group through its command line, several at a time.
//
// On the expert-annotated windows (MIT-BIH 100, 105, 208, SVDB 800) every reference R peak must
// be found and no QRS be left over (as in real_windows_e2e.cpp), a sinus window (rhythm N) may
// state none of the severe statements (fibrillation, flutter, SVT, ventricular rhythm or
// tachycardia, AV block II or III, 2:1 block, SA block, sinus pause, escape ventricular
// rhythm), another window no fibrillation, flutter, SVT or SA Block, and a window with a
// ventricular beat must state PVC. On the CinC 2017 windows "Atrial Fibrillation" is judged
// against the experts' label (N and O must not state it, A must), a normal window may state
// no other severe statement, and of the other-rhythm windows only a few may state one; their
// beats come from a detector and are not judged.
//
// A window the engine still reads wrong is listed below with exactly what it gets wrong. When
// the engine changes, a group whose windows read otherwise fails and prints its rows as they
// now read: check them, and put them in place of that group's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "real_windows.h"

using namespace ecg_engine_test;

namespace {

struct SKnownFaults {
    const char* szFile;
    const char* szFaults;
    const char* szWhy;
};

// The windows read wrong today, by group; every other window must read without fault. Besides,
// each group's count of windows stating fibrillation stays within its group's bounds below.
const SKnownFaults kKnownFaults[] = {
    // mitdb105, mitdb208
    {"mitdb105_1280.ekg", "1 extra QRS", "a baseline step in a noisy stretch found as a QRS"},
    {"mitdb208_0200.ekg", "missed 4523; missed 4797",
     "the last two sinus beats, after a PVC, are too small beside the threshold it left"},
    // cinc2017_N
    {"cinc17_A00053.ekg", "states Atrial Fibrillation",
     "all ten beats found (the reference's three more at the start are noise), but the rate "
     "changes by 10-15 % from beat to beat and the P waves are barely above the noise"},
    {"cinc17_A00085.ekg", "states Atrial Fibrillation",
     "noise from 4 to 8 s: the early beat at 4.2 s is merged with a slow swing of the baseline "
     "into a complex of 700 ms, read as ventricular and set aside with the spike at 7.5 s; the "
     "sinus intervals left change by 70 ms at 860 ms (8 %) from beat to beat; a P wave of 50 uV "
     "or more is found before 7 of the 11 conducted beats, but only 4 of them at one PR (178 to "
     "192 ms): before two beats the diastole holds a wave of 100 to 345 uV 290 to 390 ms before "
     "the QRS and nothing clear later, and the beats after the spike sit on the baseline's return "
     "with no P wave to see"},
    // cinc2017_O
    {"cinc17_A00023.ekg", "states Atrial Fibrillation",
     "a change of rate and a premature beat, with P waves too small to find"},
    // cinc2017_A
    {"cinc17_A00141.ekg", "lacks Atrial Fibrillation",
     "the ventricles beat regularly (seven intervals within 840 +- 8 ms) beneath small "
     "irregular atrial waves: no interval rule can tell it"},
};

struct SWideGroup {
    const char* szName;
    const char* szPrefix;  // of the window files
    const char* szLabel;   // CinC experts' label, nullptr for expert-annotated beats
    int nWindows;
    int nAfAtLeast, nAfAtMost;  // windows stating "Atrial Fibrillation"
    // Other-rhythm windows: how many may state a severe statement (not judged one by one);
    // -1 for the other groups.
    int nSevereAtMost = -1;
};

void PrintTo(const SWideGroup& g, std::ostream* os) {
    *os << g.szName;
}

const SKnownFaults* KnownFaultsOf(const std::string& strFile) {
    for (const auto& k : kKnownFaults)
        if (strFile == k.szFile)
            return &k;
    return nullptr;
}

// What the engine reads wrong on a window, "; " between the faults.
std::string FaultsOf(const std::string& strJson, const std::string& strFile, const SWideGroup& g,
                     const SReading& r) {
    const std::vector<std::string> aSeen = WatchedStatements(r);
    auto seen = [&](const char* psz) {
        return std::find(aSeen.begin(), aSeen.end(), psz) != aSeen.end();
    };
    std::vector<std::string> aFaults;
    if (g.szLabel) {
        const bool bAf = seen("Atrial Fibrillation");
        if (bAf != (std::string(g.szLabel) == "A"))
            aFaults.push_back(bAf ? "states Atrial Fibrillation" : "lacks Atrial Fibrillation");
        if (std::string(g.szLabel) == "N") {
            for (const std::string& s : kSevereStatements)
                if (s != "Atrial Fibrillation" && seen(s.c_str()))
                    aFaults.push_back("states " + s);
        }
        return Joined(aFaults);
    }
    aFaults = JudgeBeats(ReferencePeaks(strJson, strFile), r).aFaults;
    const bool bSinus = WindowField(strJson, strFile, "rhythm") == "(N";
    const std::vector<std::string> aNever = {"Atrial Fibrillation", "flutter", "SVT", "SA Block"};
    for (const std::string& s : bSinus ? kSevereStatements : aNever)
        if (seen(s.c_str()))
            aFaults.push_back("states " + s);
    if (WindowField(strJson, strFile, "beat_types").find('V') != std::string::npos && !seen("PVC"))
        aFaults.push_back("lacks PVC");
    return Joined(aFaults);
}

class WideWindows : public ::testing::TestWithParam<SWideGroup> {};

TEST_P(WideWindows, ReadAsListed) {
    const SWideGroup& g = GetParam();
    testsupport::CTempDir dir;
    int nStatus = -1;
    const std::string strTar =
        testsupport::RunCommand("tar -xJf " + testsupport::ShellQuote(WIDE_WINDOWS_ARCHIVE) +
                                    " -C " + testsupport::ShellQuote(dir.Path()) + " 2>&1",
                                &nStatus);
    ASSERT_EQ(nStatus, 0) << strTar;
    const std::string strJson = testsupport::ReadFile(dir / "references.json");
    std::vector<std::string> aFiles;
    for (const std::string& f : WindowFiles(strJson))
        if (f.rfind(g.szPrefix, 0) == 0 &&
            (!g.szLabel || WindowField(strJson, f, "rhythm") == g.szLabel))
            aFiles.push_back(f);
    ASSERT_EQ(static_cast<int>(aFiles.size()), g.nWindows);

    const unsigned nThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::string strWindows = dir / "windows/";
    const std::vector<int> aExit =
        RunOnEach(ZORVIK31_PATH, strWindows, aFiles, kWindowRunNumbers, nThreads);

    std::string strRows;
    int nChanged = 0, nFaulty = 0, nAf = 0, nSevere = 0;
    for (std::size_t i = 0; i < aFiles.size(); ++i) {
        const std::string& f = aFiles[i];
        EXPECT_EQ(aExit[i], 0) << f;
        const SReading r = ReadResult(strWindows + f.substr(0, f.size() - 4) + ".ksi");
        EXPECT_TRUE(r.bRead) << f;
        const std::vector<std::string> aSeen = WatchedStatements(r);
        nAf += std::count(aSeen.begin(), aSeen.end(), "Atrial Fibrillation");
        const bool bSevere = std::any_of(aSeen.begin(), aSeen.end(), [](const std::string& s) {
            return std::find(kSevereStatements.begin(), kSevereStatements.end(), s) !=
                   kSevereStatements.end();
        });
        if (bSevere && g.nSevereAtMost >= 0) {
            ++nSevere;
            std::cout << f << " states " << Joined(aSeen, ", ") << "\n";
        }
        const std::string strFaults = FaultsOf(strJson, f, g, r);
        const SKnownFaults* pKnown = KnownFaultsOf(f);
        const std::string strKnown = pKnown ? pKnown->szFaults : "";
        nChanged += strFaults != strKnown;
        EXPECT_EQ(strFaults, strKnown)
            << f << (pKnown ? std::string(" was listed as read wrong (") + pKnown->szWhy + ")" : "")
            << "\n  statements: " << Joined(r.aStatements);
        if (strFaults.empty())
            continue;
        ++nFaulty;
        // A row that still holds keeps its reason; a new one says what the window reads.
        const std::string strWhy = pKnown && strFaults == strKnown ? pKnown->szWhy
                                   : aSeen.empty()                 ? "reads no rhythm statement"
                                                                   : "reads " + Joined(aSeen, ", ");
        strRows += "    {\"" + f + "\", \"" + strFaults + "\", \"" + strWhy + "\"},\n";
    }
    const std::vector<std::string> aAll = WindowFiles(strJson);
    for (const auto& k : kKnownFaults) {
        if (std::string(k.szFile).rfind(g.szPrefix, 0) == 0) {
            EXPECT_TRUE(std::find(aAll.begin(), aAll.end(), k.szFile) != aAll.end())
                << k.szFile << " is listed but is no window of the set";
        }
    }
    std::cout << g.szName << ": " << aFiles.size() << " windows, " << nFaulty << " read wrong, "
              << nAf << " state Atrial Fibrillation\n";
    EXPECT_GE(nAf, g.nAfAtLeast) << g.szName;
    EXPECT_LE(nAf, g.nAfAtMost) << g.szName;
    if (g.nSevereAtMost >= 0) {
        EXPECT_LE(nSevere, g.nSevereAtMost) << g.szName << ": windows stating a severe statement";
    }
    if (nChanged > 0)
        ADD_FAILURE() << nChanged << " windows of " << g.szName
                      << " read otherwise than listed; the group's rows as it reads now:\n"
                      << strRows;
}

// Of the CinC windows at most two normal and one other rhythm may state fibrillation, at
// least 23 of the 24 fibrillation windows must, and at most one other-rhythm window may state
// a severe statement.
const SWideGroup kGroups[] = {
    {"mitdb100", "mitdb100_", nullptr, 19, 0, 0}, {"mitdb105", "mitdb105_", nullptr, 18, 0, 0},
    {"mitdb208", "mitdb208_", nullptr, 16, 0, 0}, {"svdb800", "svdb800_", nullptr, 19, 0, 0},
    {"cinc2017_N", "cinc17_", "N", 65, 0, 2},     {"cinc2017_O", "cinc17_", "O", 31, 0, 1, 1},
    {"cinc2017_A", "cinc17_", "A", 24, 23, 24},
};

INSTANTIATE_TEST_SUITE_P(Wide, WideWindows, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<SWideGroup>& info) {
                             return std::string(info.param.szName);
                         });

}  // namespace
