// libFlowlin.so registered with regctl and driven by ProgID through dispcall, as the hosts
// drive it: every fixture opens with its type, the getters give the fixture's values, the
// outputs pass the outside checkers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "spiro_control/spirosections.h"
#include "testsupport/testsupport.h"

using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

class FlowlinE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts at -1 so the assertion below fails unless RunCommand reports a zero exit status.
        int st = -1;
        // The fixture script writes every test file and its matching ".values" file into the
        // temporary folder's "fx" subfolder, which the tests then read.
        RunCommand(
            std::string(SPIRO_PYTHON3 " " SPIRO_FIXTURE_SCRIPT " ") + ShellQuote(m_dir / "fx"),
            &st);
        ASSERT_EQ(st, 0);
        // Every later command runs with this prefix. The cd makes relative paths such as "fx/..."
        // resolve inside the temporary folder. XDG_CONFIG_HOME must match the one regctl used, or
        // dispcall would not find the registration. QT_QPA_PLATFORM=offscreen lets rendering run
        // without a display.
        m_env = "cd " + ShellQuote(m_dir.Path()) +
                " && XDG_CONFIG_HOME=" + ShellQuote(m_dir / "cfg") +
                " TMPDIR=" + ShellQuote(m_dir.Path()) + " QT_QPA_PLATFORM=offscreen ";
        // Registration runs once per test, before any Call. stderr is merged so a failure message
        // shows regctl's own text.
        const std::string out = RunCommand(m_env + REGCTL_PATH " " FLOWLIN_PATH " 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
    }
    // One dispcall run; its lines "Name = value" in call order.
    std::vector<std::string> Call(const std::vector<std::string>& calls) {
        // The control is created by ProgID, and each call is quoted as one argument. dispcall
        // prints one "Name = value" line per call, in the order given.
        std::string cmd = m_env + DISPCALL_PATH " FLOWLIN.FlowlinCtrl.1";
        for (const std::string& c : calls)
            cmd += " " + ShellQuote(c);
        const std::string out = RunCommand(cmd);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // A count mismatch is only reported and the lines are still returned, so callers ASSERT on
        // the size before indexing.
        EXPECT_EQ(lines.size(), calls.size()) << out;
        return lines;
    }
    // Returns the text after the first " = ", e.g. "GridSize = 32" gives "32". A line without the
    // separator comes back as "?" plus the line, so it cannot match an expected value by accident.
    static std::string Value(const std::string& line) {
        const size_t n = line.find(" = ");
        return n == std::string::npos ? "?" + line : line.substr(n + 3);
    }

    testsupport::CTempDir m_dir;
    std::string m_env;
};

// "-" stands for an empty text. Otherwise each pair of hex digits becomes one byte, e.g. "4142"
// gives "AB". A trailing odd digit is ignored.
std::string Unhex(const std::string& hex) {
    if (hex == "-")
        return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Reads the hex word as the raw 32-bit pattern of a float, e.g. "3f800000" gives 1.0f. memcpy
// copies the bits without any numeric conversion.
float FloatOf(const std::string& hexWord) {
    const unsigned int bits = static_cast<unsigned int>(std::stoul(hexWord, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST_F(FlowlinE2e, EveryFixtureOpensAndItsGettersMatch) {
    for (int nType = 1; nType <= 5; ++nType) {
        for (int nFormat = 0; nFormat <= 2; ++nFormat) {
            // Labels failures with type and format in one number, e.g. type 3, format 1 shows as
            // 31.
            SCOPED_TRACE(nType * 10 + nFormat);
            const std::string stem =
                "fx/spiro_t" + std::to_string(nType) + "_f" + std::to_string(nFormat);
            const std::string path = stem + spirofile::FileExtension(nType);
            // These seven calls come first in a fixed order, so their results are checked below by
            // index 0 to 6.
            std::vector<std::string> calls = {
                "Open(" + path + ", 0)", "GetTestType()",   "GetFileVersion()", "GetTrialNum()",
                "GetBestNo()",           "GetBestNoPost()", "IsPound()"};
            std::vector<std::string> expected;
            std::vector<std::pair<std::string, float>> floats;  // call, value
            // The values file is a stream of records, each starting with a kind word; this loop
            // reads it record by record.
            std::ifstream in(m_dir / (stem + ".values"));
            std::string kind;
            // Six header integers. The checks below use index 2 as the trial count, index 3 as the
            // best trial and index 5 as the post best trial.
            int nHeader[6] = {};
            std::string strPound;
            std::vector<std::pair<std::string, std::string>> texts;
            while (in >> kind) {
                if (kind == "header") {
                    for (int& n : nHeader)
                        in >> n;
                } else if (kind == "info") {
                    int k;
                    std::string hex;
                    in >> k >> hex;
                    // Each info record gives a key and hex text, which is the expected result of
                    // GetInformation for that key.
                    texts.push_back({"GetInformation(" + std::to_string(k) + ")", Unhex(hex)});
                } else if (kind == "pound") {
                    in >> strPound;
                } else if (kind == "fvc" || kind == "svc" || kind == "mvv") {
                    int r, c;
                    std::string word;
                    in >> r >> c >> word;
                    // The values file names the stored column, while GetParam takes the shown
                    // column. For type 5 the shown index k whose stored column equals c is
                    // searched over 0 to 11. If none matches, c is used as it is; if several
                    // match, the last one wins.
                    int nShown = c;
                    if (nType == 5) {
                        for (int k = 0; k < 12; ++k) {
                            if (CSpiroParamTable::StoredColumnOfType5(k) == c)
                                nShown = k;
                        }
                    }
                    floats.push_back({"GetParam(" + std::to_string(nType) + ", " +
                                          std::to_string(r) + ", " + std::to_string(nShown) + ")",
                                      FloatOf(word)});
                } else {
                    std::string rest;
                    std::getline(in, rest);
                }
            }
            // Texts are appended before floats, and the checks below walk the same order with one
            // running index.
            for (const auto& t : texts)
                calls.push_back(t.first);
            for (const auto& f : floats)
                calls.push_back(f.first);
            const auto lines = Call(calls);
            ASSERT_EQ(lines.size(), calls.size());
            // Open's own result must equal the fixture's type, as GetTestType's must.
            EXPECT_EQ(Value(lines[0]), std::to_string(nType));
            EXPECT_EQ(Value(lines[1]), std::to_string(nType));
            EXPECT_EQ(Value(lines[2]), std::to_string(nFormat));
            EXPECT_EQ(Value(lines[3]), std::to_string(nHeader[2]));
            EXPECT_EQ(Value(lines[4]), std::to_string(nHeader[3]));
            EXPECT_EQ(Value(lines[5]), std::to_string(nHeader[5]));
            EXPECT_EQ(Value(lines[6]), strPound == "1" ? "TRUE" : "FALSE");
            size_t i = 7;
            for (const auto& t : texts) {
                EXPECT_EQ(Value(lines[i]), t.second) << t.first;
                ++i;
            }
            for (const auto& f : floats) {
                const float fGot = std::stof(Value(lines[i]));
                // The tolerance is relative plus absolute, e.g. an expected 100 allows ±0.000101
                // and an expected 0 allows ±0.000001.
                EXPECT_NEAR(fGot, f.second, std::fabs(f.second) * 1e-6 + 1e-6) << f.first;
                ++i;
            }
        }
    }
}

TEST_F(FlowlinE2e, HostCallsAndOutputs) {
    const auto lines = Call(
        {"Open(fx/missing.fvc, 0)", "GetTestType()", "Open(fx/spiro_t1_f2.fvc, 0)", "GridSize(31)",
         "GridSize()", "SaveJPEG(out/a.jpg, 600)", "SaveJPEG(" + (m_dir / "p.jpg") + ", 600)",
         "SaveBMP(" + (m_dir / "p.bmp") + ", 600)", "SavePDF(" + (m_dir / "p.pdf") + ", 600)",
         "SavePDF(" + (m_dir / "none/p.pdf") + ", 600)", "SaveJPEG(bad?.jpg, 600)", "PrintEx(x, 0)",
         "PrintEx(\"no such queue\", 1)", "Clear()", "GetTestType()", "GetFileVersion()",
         "GetEcode(0, 1)", "SpiroSetUnit(1)"});
    ASSERT_EQ(lines.size(), 18u);
    // A missing file gives -2 and leaves no test loaded, so the next GetTestType reads 0.
    EXPECT_EQ(lines[0], "Open = -2");
    EXPECT_EQ(lines[1], "GetTestType = 0");
    EXPECT_EQ(lines[2], "Open = 1");
    // The setter returns nothing, and the 31 it was given reads back as 32.
    EXPECT_EQ(lines[3], "GridSize = (empty)");
    EXPECT_EQ(lines[4], "GridSize = 32");
    EXPECT_EQ(lines[5], "SaveJPEG = -15");  // no folder "out"
    EXPECT_EQ(lines[6], "SaveJPEG = 0");
    EXPECT_EQ(lines[7], "SaveBMP = 0");
    EXPECT_EQ(lines[8], "SavePDF = 0");
    EXPECT_EQ(lines[9], "SavePDF = -14");
    EXPECT_EQ(lines[10], "SaveJPEG = -13");
    // Result 13 (Clear) is not checked. Clear's effect shows in the type, version and code reads
    // after it.
    EXPECT_EQ(lines[11], "PrintEx = 2");
    EXPECT_EQ(lines[12], "PrintEx = -18");
    EXPECT_EQ(lines[14], "GetTestType = 0");
    EXPECT_EQ(lines[15], "GetFileVersion = 2");
    EXPECT_EQ(lines[16], "GetEcode = -1");  // cleared: no code
    // The JPEG must be 600 wide and 800 high, saved at quality 75.
    EXPECT_EQ(RunCommand("identify -format '%m %w %h %Q' " + ShellQuote(m_dir / "p.jpg")),
              "JPEG 600 800 75");
    // The BMP must be 600 by 800 at 24 bits per pixel.
    EXPECT_NE(RunCommand("file " + ShellQuote(m_dir / "p.bmp")).find("600 x 800 x 24"),
              std::string::npos);
    int st = -1;
    RunCommand("qpdf --check " + ShellQuote(m_dir / "p.pdf"), &st);
    EXPECT_EQ(st, 0);
    // The PDF must pass qpdf's structure check and carry the fixture's patient id as text.
    EXPECT_NE(RunCommand("pdftotext " + ShellQuote(m_dir / "p.pdf") + " -").find("Pat-ID : PT1-F2"),
              std::string::npos);
}

// A host that ignored a failed Open (or a Clear) gets the report page's failure code from
// every output method, called by dispatch identifier, and no file: never a blank page. A
// failed Open drops the test loaded before it.
TEST_F(FlowlinE2e, WithoutATestNoOutputIsMade) {
    // A file with this extension but contents that are not a test, so Open answers -4.
    ASSERT_TRUE(testsupport::WriteFile(m_dir / "junk.fvc", "junk!"));
    // Calls are made by dispatch id. By the results below, #10 is Open, #16 GetTestType, #9 Clear,
    // #26 SaveJPEG, #39 SaveBMP, #40 SavePDF, #28 PrintEx and #11 Save.
    const std::string good = "#10(fx/spiro_t1_f2.fvc, 0)";
    struct Setup {
        const char* what;
        std::vector<std::string> calls;  // the last one's result is given
        std::string result;
    };
    const Setup setups[] = {
        {"nothing opened", {"#16()"}, "GetTestType = 0"},
        {"a junk file", {"#10(junk.fvc, 0)"}, "Open = -4"},
        {"a junk file after a test", {good, "#10(junk.fvc, 0)"}, "Open = -4"},
        {"a missing file after a test", {good, "#10(fx/none.fvc, 0)"}, "Open = -2"},
        {"a cleared test", {good, "#9()"}, "Clear = (empty)"},
    };
    struct Output {
        const char* call;  // %s: the output file
        const char* file;
        const char* result;
    };
    const Output outputs[] = {
        {"#26(%s, 600)", "out.jpg", "SaveJPEG = -16"}, {"#39(%s, 600)", "out.bmp", "SaveBMP = -16"},
        {"#40(%s, 600)", "out.pdf", "SavePDF = -16"},  {"#28(%s, 1)", "queue", "PrintEx = -16"},
        {"#11(%s)", "out.fvc", "Save = -8"},
    };
    int nSetup = 0;
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        // Each setup gets its own folder, so the emptiness check sees only that setup's outputs.
        const std::string folder = m_dir / ("out" + std::to_string(++nSetup));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        std::vector<std::string> calls = s.calls;
        for (const Output& o : outputs) {
            std::string call = o.call;
            // The target path replaces "%s"; for PrintEx it becomes the queue name.
            call.replace(call.find("%s"), 2, folder + "/" + o.file);
            calls.push_back(call);
        }
        // A final GetTestType confirms that no test is left loaded after the failed outputs.
        calls.push_back("#16()");
        const auto lines = Call(calls);
        ASSERT_EQ(lines.size(), calls.size());
        EXPECT_EQ(lines[s.calls.size() - 1], s.result);
        for (std::size_t i = 0; i < std::size(outputs); ++i) {
            EXPECT_EQ(lines[s.calls.size() + i], outputs[i].result);
        }
        // ls -A also lists hidden files, so an empty answer means no output and no temporary file
        // was left.
        EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder)), "");
        EXPECT_EQ(lines.back(), "GetTestType = 0");
    }
}

// The darkest grey (0 black .. 1 white) of a rectangle of an image file, by ImageMagick.
double MinGray(const std::string& image, int x, int y, int w, int h) {
    const std::string out =
        RunCommand("convert " + ShellQuote(image) + " -crop " + std::to_string(w) + "x" +
                   std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                   " +repage -colorspace Gray -format '%[fx:minima]' info:");
    // Empty output gives -1, which fails any "lighter than" check.
    return out.empty() ? -1.0 : std::stod(out);
}

// The points of every path of a PDF page that lie off the page (x, y of "m" and "l").
std::vector<std::string> PathPointsOffThePage(const std::string& pdf) {
    // QDF mode with object streams disabled writes uncompressed content, so path operators can be
    // read line by line.
    const std::string content =
        RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
    std::vector<std::string> off;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double x, y;
        std::string op, rest;
        // Only lines that are exactly "x y m" or "x y l" are kept.
        if (!(words >> x >> y >> op) || (op != "m" && op != "l") || (words >> rest))
            continue;
        // These bounds are the A4 page in points.
        if (x < 0 || x > 595.276 || y < 0 || y > 841.89)
            off.push_back(line);
    }
    return off;
}

// A stored FVC test of three trials whose word right after each trial's curves is far off
// the chart: no output draws it. The report page at 600 x 800 has B = 14, E = 25, graphs on
// a grid of 24: no ink in the bands between the graphs' frames and their first and last grid
// lines; the PDF's curves keep to the page.
TEST_F(FlowlinE2e, CurvesEndWithTheirTrials) {
    const std::string bmp = m_dir / "p.bmp", jpg = m_dir / "p.jpg", pdf = m_dir / "p.pdf";
    const auto lines = Call({"#10(fx/spiked_t1_f0.fvc, 0)", "#39(" + bmp + ", 600)",
                             "#26(" + jpg + ", 600)", "#40(" + pdf + ", 600)"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Open = 1");
    EXPECT_EQ(lines[1], "SaveBMP = 0");
    EXPECT_EQ(lines[2], "SaveJPEG = 0");
    EXPECT_EQ(lines[3], "SavePDF = 0");

    const int B = 14, E = 25, g = 24, cy = 800;
    // With these numbers 30*B is 420, and (800 - 56 - 312 - 420) / 4 is 3, so T is 423. Then gy is
    // 435 and nClipBottom is 744.
    const int T = 30 * B + (cy - 4 * B - 13 * g - 30 * B) / 4;
    const int gy = T + g / 2, nClipBottom = cy - 4 * B;
    struct Band {
        const char* what;
        int x, y, w, h;
    };
    // gxVt is 25 + 24 = 49 and gxFv is 25 + 264 + 24 = 313. The bands start 2 pixels inside these.
    const int gxVt = E + g, gxFv = E + 11 * g + g;
    const Band bands[] = {
        // Left of the volume-time legend, which starts at 7 cells.
        {"above the volume-time grid", gxVt + 2, T, 7 * g - 4, gy - 2 - T},
        {"above the flow-volume grid", gxFv + 2, T, 8 * g - 4, gy - 2 - T},
        {"below the flow-volume grid", gxFv + 2, gy + 12 * g + 3, 8 * g - 4,
         nClipBottom - (gy + 12 * g + 3)},
    };
    for (const std::string& image : {bmp, jpg}) {
        for (const Band& b : bands) {
            SCOPED_TRACE(image + ": " + b.what);
            // A darkest grey above 0.75 means no pixel in the band is dark; JPEG noise stays well
            // under that margin.
            EXPECT_GT(MinGray(image, b.x, b.y, b.w, b.h), 0.75);
        }
    }
    const std::vector<std::string> off = PathPointsOffThePage(pdf);
    // gtest builds the message only on failure, so front() is reached only when the list is
    // non-empty.
    EXPECT_TRUE(off.empty()) << off.size() << " points, the first: " << off.front();
}

// Registration results, and a library that exports only its three entry points.
TEST(FlowlinLibrary, RegistrationAndExports) {
    testsupport::CTempDir dir;
    // A plain file named "blocked" keeps blocked/cfg from being created as a folder, so
    // registration must fail and report 0x80040201.
    ASSERT_TRUE(testsupport::WriteFile(dir / "blocked", ""));
    int st = -1;
    std::string out = RunCommand("XDG_CONFIG_HOME=" + ShellQuote(dir / "blocked/cfg") +
                                     " " REGCTL_PATH " " FLOWLIN_PATH " 2>&1",
                                 &st);
    EXPECT_NE(st, 0);
    EXPECT_NE(out.find("0x80040201"), std::string::npos) << out;
    // Registering into a writable config home records both ProgIDs and the class id in
    // Controls.ini.
    out = RunCommand(
        "XDG_CONFIG_HOME=" + ShellQuote(dir / "cfg") + " " REGCTL_PATH " " FLOWLIN_PATH " 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    const std::string reg = testsupport::ReadFile(dir / "cfg/Corvane/Controls.ini");
    EXPECT_NE(reg.find("[FLOWLIN.FlowlinCtrl.1]"), std::string::npos) << reg;
    EXPECT_NE(reg.find("{071A4402-7EDA-4982-9FA0-70B33C665992}"), std::string::npos);
    EXPECT_NE(reg.find("[FLOWLIN.FlowlinPropPage.1]"), std::string::npos);
    // With -u the library is unregistered, and no FLOWLIN entry may remain.
    out = RunCommand(
        "XDG_CONFIG_HOME=" + ShellQuote(dir / "cfg") + " " REGCTL_PATH " -u " FLOWLIN_PATH " 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(testsupport::ReadFile(dir / "cfg/Corvane/Controls.ini").find("FLOWLIN"),
              std::string::npos);

    // Lists the global text symbols defined in the library's dynamic table, sorted. Exactly the
    // three entry points may appear.
    const std::string symbols =
        RunCommand("nm -D --defined-only " FLOWLIN_PATH " | awk '$2 == \"T\" {print $3}' | sort");
    EXPECT_EQ(symbols, "CorvaneCreateControl\nDllRegisterServer\nDllUnregisterServer\n");
}

}  // namespace
