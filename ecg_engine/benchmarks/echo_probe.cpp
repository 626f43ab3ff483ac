// Zorvik31's analysis of one record (no debug output), followed by what its flutter test took of
// the wave before the QRS and its echo one atrial cycle earlier: the measures, each condition
// against its limit, and the atrial findings. One JSON line on standard output.
//   ecg_echo_probe RECORD [NUMBERS...]   (the engine's numbers after the record)
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ecg_engine/engine.h"
#include "ecg_engine/rhythm_stage.h"

using namespace ecg_engine;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RECORD [NUMBERS...]\n", argv[0]);
        return 2;
    }
    // The engine writes its results beside the record and its report line into the working
    // folder: it runs in the record's folder, as the tools run Zorvik31.
    std::string strRecord = argv[1];
    const auto nSlash = strRecord.rfind('/');
    if (nSlash != std::string::npos) {
        if (::chdir(strRecord.substr(0, nSlash + 1).c_str()) != 0) {
            std::perror(argv[1]);
            return 2;
        }
        strRecord.erase(0, nSlash + 1);
    }
    std::vector<std::string> args = {"Zorvik31", strRecord};
    args.insert(args.end(), argv + 2, argv + argc);
    std::vector<char*> argvEngine;
    for (auto& s : args)
        argvEngine.push_back(s.data());
    auto d = CreateEngineData(EEngineVariant::Zorvik31);
    d->bDebugOutput = false;
    if (EngineMain(*d, static_cast<int>(argvEngine.size()), argvEngine.data()) != 0)
        return 1;
    const SWaveEcho& e = d->PWave.Echo;
    std::printf(
        "{\"heart_rate\": %d, \"divisor\": %d, \"cycles\": %d, \"measures\": {\"size\": %d, "
        "\"echo\": %d, \"noise\": %d, \"apart\": %d, \"alike\": %d, \"course\": %d, \"rest\": %d, "
        "\"held\": %d}, \"conditions\": [",
        d->HeartRate, e.nDivisor, e.nCycles, e.nWaveSize, e.nEcho, e.nNoise, e.nApart, e.nAlike,
        e.nCourse, e.nRest, e.nHeld);
    const auto conditions = EchoConditions(e, d->HeartRate);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const auto& c = conditions[i];
        std::printf("%s{\"name\": \"%s\", \"value\": %d, \"limit\": %d, \"at_most\": %s}",
                    i ? ", " : "", c.pszName, c.nValue, c.nLimit, c.bAtMost ? "true" : "false");
    }
    const auto& f = d->Rhythm.RhythmFindings;
    std::printf("], \"flutter\": %s, \"fibrillation\": %s}\n", f[124] ? "true" : "false",
                f[125] ? "true" : "false");
    return 0;
}
