// One drag step of the equaliser display at 2000 pixel columns with all four bands on (the bands
// read, the coefficients computed, the curve built and smoothed) beside a plain loop evaluating the
// same four biquads with std::complex at the same 2000 frequencies and taking their logarithms.
// Prints the ratio; the goal is at most 1.5.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/ParamEQ.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <complex>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kColumns = 2000;
constexpr double kPi = 3.14159265358979323846;
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("equaliser_bench");
    const juce::File folder = juce::File::createTempFile("equaliser_bench");
    folder.createDirectory();
    std::string parameters = "<rootnode>";
    // Frequency, gain, (Q,) enabled per band: every band on, none flat.
    const float values[ParamEQ::kParameterCount] = {0.2f, 0.7f, 1.0f, 0.4f, 0.3f,  0.5f,  1.0f,
                                                    0.6f, 0.8f, 0.2f, 1.0f, 0.85f, 0.35f, 1.0f};
    std::vector<int> ids;
    for (int id = 0; id < ParamEQ::kParameterCount; ++id)
    {
        parameters += "<param name=\"Eq" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) +
                      "\" defaultvalnorm=\"" + std::to_string(values[id]) + "\"/>";
        ids.push_back(id);
    }
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    auto* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(folder.getChildFile("params.xml").getFullPathName().toStdString());

    DeclarativeUI::SmartComponent root("Root");
    BasicUIBuilder builder(&root);
    ParamEQAttributes attributes;
    auto eq = std::make_unique<ParamEQ>("EQ", &builder, ids, attributes);
    // 35 pixels of margin on the left and 10 on the right leave 2000 columns.
    eq->setSize(kColumns + 45, 400);

    const auto frequencyAt = [&](int column)
    { return 12.0 * std::pow(10.0, column * std::log10(20000.0 / 12.0) / kColumns); };
    std::vector<double> frequencies;
    for (int column = 1; column < kColumns; ++column)
        frequencies.push_back(frequencyAt(column));
    std::vector<float> plain(frequencies.size());

    // Each step moves band 2's gain, as a drag does.
    bool up = false;
    const auto prepare = [&]
    {
        up = !up;
        registry->SetValue(4, up ? 0.3f : 0.32f, false);
    };
    const auto step = [&] { eq->OnParameterChanged(4); };
    const auto baseline = [&]
    {
        std::array<std::array<double, 5>, 4> coefficients;
        for (int band = 1; band <= 4; ++band)
            coefficients[static_cast<std::size_t>(band - 1)] = eq->GetCoefficients(band);
        for (std::size_t i = 0; i < frequencies.size(); ++i)
        {
            const std::complex<double> z = std::polar(1.0, 2.0 * kPi * frequencies[i] / 44100.0);
            double magnitude = 1.0;
            for (const auto& c : coefficients)
                magnitude *= std::abs((c[0] * z * z + c[1] * z + c[2]) / (z * z + c[3] * z + c[4]));
            plain[i] = static_cast<float>(-20.0 * std::log10(magnitude));
        }
    };

    // Warm both paths, then the best of alternating rounds.
    for (int i = 0; i < 20; ++i)
    {
        prepare();
        step();
        baseline();
    }
    const auto [ours, reference] = nrv::bench::BestOfAlternating<std::micro>(300, prepare, step, baseline);
    const double ratio = ours / reference;
    folder.deleteRecursively();
    eq.reset();

    std::cout << "equaliser_bench: drag step " << ours << " us, plain complex loop " << reference << " us over "
              << kColumns << " columns, ratio " << ratio << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
