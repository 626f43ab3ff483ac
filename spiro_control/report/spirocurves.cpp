#include "spiro_control/spirocurves.h"

#include <algorithm>
#include <cmath>

namespace spirocurves {

namespace {

constexpr double kSampleSeconds = 0.005;  // 200 samples a second

// The samples of one curve: as many as its count slot gives, no more than the curve holds.
template <typename Get>
std::vector<double> Samples(const CSpiroPredictData& predict, int nSlot, Get get) {
    const LONG nCount =
        std::clamp<LONG>(predict.GetInt(nSlot), 0, CSpiroPredictData::CountLimit(nSlot));
    std::vector<double> samples(static_cast<std::size_t>(nCount));
    for (LONG i = 0; i < nCount; ++i) {
        samples[static_cast<std::size_t>(i)] = Sample(get(i));
    }
    return samples;
}

// An FVC trial: its expiration (kind-1 curve) as long as the graph's count slot says, and
// its inspiration (kind-2 curve).
struct CFvcTrial {
    std::vector<double> exp, insp;
};
CFvcTrial FvcTrial(const CSpiroTestFile& file, BOOL bPost, int nTrial, int nExpSlot) {
    auto samples = [&](int nKind, int nSlot) {
        return Samples(file.m_Predict, nSlot, [&](LONG i) {
            return file.m_Curve.GetFvcSample(bPost, nKind, nTrial - 1, i);
        });
    };
    return {samples(1, nExpSlot), samples(2, (bPost ? 15 : 12) + nTrial)};
}

}  // namespace

double Sample(float fValue) {
    if (std::isnan(fValue)) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(fValue), -1e6, 1e6);
}

CPoints FlowVolume(const CSpiroTestFile& file, BOOL bPost, int nTrial) {
    const auto [exp, insp] = FvcTrial(file, bPost, nTrial, (bPost ? 9 : 6) + nTrial);
    CPoints points{{0.0, 0.0}};
    // Each flow after the first is drawn at the volume breathed before it; the expiration
    // ends at its last sample, and the inspiration starts from the whole expired volume.
    double dVolume = 0.0;
    for (std::size_t k = 1; k < exp.size(); ++k) {
        dVolume += exp[k - 1] * kSampleSeconds;
        points.push_back({dVolume, exp[k] / 2});
    }
    if (!exp.empty()) {
        dVolume += exp.back() * kSampleSeconds;
    }
    for (std::size_t k = 1; k < insp.size(); ++k) {
        dVolume += insp[k - 1] * kSampleSeconds;
        if (dVolume < 0) {
            points.push_back({0.0, insp[k] / 2});
            break;
        }
        points.push_back({dVolume, insp[k] / 2});
    }
    return points;
}

CPoints VolumeTime(const CSpiroTestFile& file, BOOL bPost, int nTrial, BOOL bStopAtEnd) {
    const auto [exp, insp] = FvcTrial(file, bPost, nTrial, (bPost ? 3 : 0) + nTrial);
    CPoints points{{0.0, 0.0}};
    double dVolume = 0.0;
    for (std::size_t i = 0; i < exp.size(); ++i) {
        dVolume += exp[i] * kSampleSeconds;
        points.push_back({i * kSampleSeconds, dVolume});
    }
    // The inspiration leaves out its first and last samples.
    for (std::size_t i = 1; i + 1 < insp.size(); ++i) {
        dVolume += insp[i] * kSampleSeconds;
        if (dVolume < 0 || (bStopAtEnd && points.back().x >= 8)) {
            break;
        }
        points.push_back({(i + exp.size()) * kSampleSeconds, dVolume});
    }
    return points;
}

CPoints SlowVitalCapacity(const CSpiroTestFile& file, int nTrial) {
    const std::vector<double> s = Samples(file.m_Predict, 18 + nTrial, [&](LONG i) {
        return file.m_Curve.GetSvcSample(nTrial - 1, i);
    });
    CPoints points{{0.0, 0.0}};
    // Each sample from the second on is drawn one sample early; the last is left out.
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        points.push_back({i / 1000.0, -s[i + 1]});
    }
    return points;
}

CPoints Mvv(const CSpiroTestFile& file) {
    constexpr LONG kSamples = CSpiroCurveData::kMvvAreaSize / 4;
    CPoints points{{0.0, 0.0}};
    for (LONG i = 0; i + 1 < kSamples; ++i) {
        const double x = i / 300.0;
        points.push_back({x, Sample(file.m_Curve.GetMvvSample(i + 1)) * 0.053333335});
        if (x > 8) {
            break;
        }
    }
    return points;
}

}  // namespace spirocurves
