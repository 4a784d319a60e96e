// Building 500 "xyparameterpin" elements (two parameters each, bound through the registry) beside
// 500 "smartcomponent" elements with the same bounds, through the same builder. Prints the ratio;
// the goal is at most 2.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kElements = 500;

// Both variants share the outer area, titles and bounds, so the two files differ only in the
// element type and its parameter children.
std::string Description(bool pins)
{
    std::string text = R"(<rootnode><components x="0" y="0" w="800" h="600">)";
    text += R"(<smartcomponent title="Area" x="0" y="0" w="800" h="600">)";
    for (int i = 0; i < kElements; ++i)
    {
        // Lays the elements on a grid of 50 per row at a pitch of 15 pixels: element 0 sits at 0,0
        // and element 499 at x 735, y 135, so the last one still fits the 800 by 600 area.
        const std::string bounds =
            " x=\"" + std::to_string(i % 50 * 15) + "\" y=\"" + std::to_string(i / 50 * 15) + "\" w=\"10\" h=\"10\"";
        // Both ids wrap at 8 to stay within the parameters main() registers: element 3 binds 3 and
        // 4, element 7 binds 7 and 0.
        if (pins)
            text += "<xyparameterpin title=\"E" + std::to_string(i) + "\"" + bounds + "><multiple_params param=\"" +
                    std::to_string(i % 8) + "\"/><multiple_params param=\"" + std::to_string((i + 1) % 8) +
                    "\"/></xyparameterpin>";
        else
            text += "<smartcomponent title=\"E" + std::to_string(i) + "\"" + bounds + "/>";
    }
    return text + "</smartcomponent></components></rootnode>";
}

// Milliseconds to build the description into a fresh view (its teardown not counted).
double Build(const juce::File& description, bool& built)
{
    std::unique_ptr<DeclarativeUI::SmartComponent> root;
    std::unique_ptr<BasicUIBuilder> builder;
    // One round per call, because main() gathers the rounds itself to alternate the two
    // descriptions.
    const double time =
        nrv::bench::MedianTime<std::milli>(1,
                                           [&]
                                           {
                                               root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
                                               root->setSize(800, 600);
                                               builder = std::make_unique<BasicUIBuilder>(root.get());
                                               // The &= keeps an earlier failure: once one build
                                               // returns false, later successes cannot set the flag
                                               // back.
                                               built &=
                                                   builder->BuildUI(description.getFullPathName().toStdString(), "");
                                           });
    // The component tree goes before the builder that was given its pointer; leaving both to scope
    // exit would destroy them in the opposite order.
    root.reset();
    builder.reset();
    return time;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; an even
// count yields the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("extended_build_bench");
    const juce::File folder = juce::File::createTempFile("extended_build_bench");
    nrv::bench::CopyLookFont(folder);
    RegisterAllElements();

    // Ids 0 to 7 must match the range used in Description(), and the registry is loaded before the
    // first build because the pins bind through it.
    std::string parameters = "<rootnode>";
    for (int id = 0; id < 8; ++id)
        parameters += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    const juce::File pins = folder.getChildFile("pins.xml");
    const juce::File plain = folder.getChildFile("plain.xml");
    pins.replaceWithText(Description(true));
    plain.replaceWithText(Description(false));

    bool built = true;
    // Warm the caches of both paths before measuring.
    Build(pins, built);
    Build(plain, built);
    std::vector<double> ours, baseline;
    // Alternating the two spreads any drift in machine speed over both, and the odd count gives a
    // true middle, the eleventh of 21 sorted times.
    for (int round = 0; round < 21; ++round)
    {
        ours.push_back(Build(pins, built));
        baseline.push_back(Build(plain, built));
    }
    folder.deleteRecursively();
    // Checked before the ratio, since times from a failed build would not measure the intended
    // work.
    if (!built)
    {
        std::cout << "extended_build_bench: a view did not build\n";
        return 1;
    }
    const double ratio = Median(ours) / Median(baseline);
    std::cout << "extended_build_bench: " << kElements << " pins " << Median(ours) << " ms, " << kElements
              << " smart components " << Median(baseline) << " ms, ratio " << ratio << " (goal <= 2)\n";
    return nrv::bench::GoalMet(ratio <= 2.0) ? 0 : 1;
}
