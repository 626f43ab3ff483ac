/*
 * Writes the spirometry fixture files by running a Python script once into a temporary folder that
 * is removed at exit. It builds fixture paths from a prefix, a test type and a format, and offers
 * helpers that read a fixture's landmark values and open a fixture as a record. Registering the
 * widget application environment at static initialisation gives every test one application object.
 */
#include "spirofixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "testsupport/qtapp.h"

namespace spirotest {

namespace {
// One QApplication for the program (the graphs draw text; the control is a widget).
const auto* g_pAppEnv = ::testing::AddGlobalTestEnvironment(new testsupport::CWidgetAppEnvironment);

// Type 2 maps to ".svc", type 3 to ".mvv", and every other type, including 1, 4 and 5, to ".fvc".
const char* Extension(int nType) {
    return nType == 2 ? ".svc" : (nType == 3 ? ".mvv" : ".fvc");
}
}  // namespace

const std::string& FixtureDir() {
    // The lambda runs only on the first call. The folder lives on the heap and is deleted by the
    // atexit handler.
    static testsupport::CTempDir* s_pDir = [] {
        auto* pDir = new testsupport::CTempDir;
        int st = -1;
        testsupport::RunCommand(std::string(SPIRO_PYTHON3) + " " + SPIRO_FIXTURE_SCRIPT + " " +
                                    testsupport::ShellQuote(pDir->Path()),
                                &st);
        // A failing script is only reported; the folder is still returned, so later Opens fail
        // instead.
        if (st != 0) {
            ADD_FAILURE() << "fixture script failed";
        }
        std::atexit([] { delete s_pDir; });
        return pDir;
    }();
    return s_pDir->Path();
}

namespace {
// FixtureDir() + "PREFIX_tT_fF".
std::string Stem(const char* szPrefix, int nType, int nFormat) {
    // For example, Stem("spiro", 1, 2) gives the folder followed by "spiro_t1_f2", and
    // RandomFixture then appends ".fvc".
    return FixtureDir() + szPrefix + "_t" + std::to_string(nType) + "_f" + std::to_string(nFormat);
}
}  // namespace

std::string RandomFixture(int nType, int nFormat) {
    return Stem("spiro", nType, nFormat) + Extension(nType);
}

std::string ShapedFixture(int nType, int nFormat) {
    return Stem("shaped", nType, nFormat) + Extension(nType);
}

std::string SpikedFixture(int nType, int nFormat) {
    return Stem("spiked", nType, nFormat) + Extension(nType);
}

std::map<std::string, double> Landmarks(int nType, int nFormat, const char* szStem) {
    std::map<std::string, double> marks;
    std::ifstream in(Stem(szStem, nType, nFormat) + ".landmarks");
    std::string name;
    double dValue;
    // Reads name and value pairs until a read fails. A missing file gives an empty map, which the
    // expectation flags.
    while (in >> name >> dValue) {
        marks[name] = dValue;
    }
    EXPECT_FALSE(marks.empty());
    return marks;
}

std::unique_ptr<CSpiroTestFile> OpenFixture(const std::string& strPath) {
    auto pFile = std::make_unique<CSpiroTestFile>();
    // Any positive result counts as opened. The record is returned even when it did not open.
    const short nResult = pFile->Open(strPath, 0);
    EXPECT_GT(nResult, 0) << strPath;
    return pFile;
}

}  // namespace spirotest
