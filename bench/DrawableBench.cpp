// Painting 1,000 drawables read from XML (gradient, rounded corners, border, fitted two-line
// text) into one image, beside the same shapes drawn with plain JUCE calls and the same font.
// Prints the ratio.
#include "bench/QuickRun.h"

#include "uilibrary/look/ADrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Velmora::JuceVelmoraLib;

constexpr int kWidth = 1000;
constexpr int kHeight = 800;
constexpr int kCount = 1000;

struct Shape
{
    juce::Rectangle<float> area;
    juce::Colour background;
};

// Lays the shapes out in 25 columns and 40 rows, at steps smaller than their 100 by 40 size, so
// neighbours overlap. Shape 999 is in column 24, row 39, at (912, 741); its right edge at 1012 is
// clipped by the 1000 pixel image.
juce::Rectangle<float> Place(int i)
{
    return {static_cast<float>((i % 25) * 38), static_cast<float>((i / 25) * 19), 100.0f, 40.0f};
}

// Steps through 17 hues and then repeats, so shapes 0 and 17 share a colour. Both sides call this,
// which keeps their fills alike.
juce::Colour Background(int i)
{
    return juce::Colour::fromHSV(static_cast<float>(i % 17) / 17.0f, 0.6f, 0.7f, 1.0f);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    using Clock = std::chrono::steady_clock;

    DeclarativeUI::SmartComponentAttributes context;
    context.mVariables = {{"PW", kWidth}, {"PH", kHeight}};
    std::vector<std::unique_ptr<ADrawable>> drawables;
    for (int i = 0; i < kCount; ++i)
    {
        const juce::Rectangle<float> area = Place(i);
        // Place returns whole numbers, so the casts to int lose nothing.
        std::string xml =
            "<drawable x=\"" + std::to_string(static_cast<int>(area.getX())) + "\" y=\"" +
            std::to_string(static_cast<int>(area.getY())) + "\" w=\"100\" h=\"40\" bg-color=\"" +
            Background(i).toDisplayString(true).toStdString() +
            "\" bg-gradient=\"1\" gradient-color=\"ff101010\" gradient-size=\"0.6\" rounded-corners-size=\"6\""
            " border-color=\"ffd3d3d3\" border-thickness=\"2\" text=\"Drawable number " +
            std::to_string(i) +
            " in two lines\" text-fitted=\"1\" fitted-max-lines=\"2\" fontsize=\"14\""
            " text-color=\"ffffffff\"/>";
        // rapidxml parses in place: it writes into the string, and its nodes point there. The
        // string must therefore be writable and outlive the document, which holds as it is
        // declared first.
        rapidxml::xml_document<> document;
        document.parse<0>(xml.data());
        auto drawable = std::make_unique<ADrawable>("bench");
        drawable->SetParentSize(kWidth, kHeight);
        ADrawable::GetDrawableAttribute(document.first_node(), drawable.get(), context, false);
        drawables.push_back(std::move(drawable));
    }
    const juce::Font font = drawables.front()->GetFont();

    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    const auto library = [&]
    {
        juce::Graphics g(image);
        for (const auto& drawable : drawables)
            drawable->Draw(g);
    };
    const auto plain = [&]
    {
        juce::Graphics g(image);
        for (int i = 0; i < kCount; ++i)
        {
            const juce::Rectangle<float> area = Place(i);
            // The counterpart of gradient-size 0.6: the dark colour at the bottom edge reaches the
            // background colour 0.4 of the way down, and the part above stays plain. For shape 0
            // the blend runs from y = 40 up to y = 16.
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff101010), 0.0f, area.getBottom(), Background(i),
                                                   0.0f, area.getY() + 0.4f * area.getHeight(), false));
            g.fillRoundedRectangle(area, 6.0f);
            g.setColour(juce::Colour(0xffd3d3d3));
            // The 2 pixel stroke is centred on its outline, so insetting by 1 keeps the border
            // inside the area.
            g.drawRoundedRectangle(area.reduced(1.0f), 6.0f, 2.0f);
            g.setColour(juce::Colours::white);
            g.setFont(font);
            g.drawFittedText("Drawable number " + juce::String(i) + " in two lines", area.toNearestInt(),
                             juce::Justification::centred, 2, 0.0f);
        }
    };

    // Alternate the two so neither gains from warm caches; the first round only warms up.
    double libraryTime = 0;
    double plainTime = 0;
    // At least two rounds are needed: the first is not counted, and with it alone the ratio would
    // be 0 / 0.
    for (int round = 0; round < nrv::bench::Scaled(11, 2); ++round)
    {
        for (int order = 0; order < 2; ++order)
        {
            // True when the library's turn has come. Round 0 runs library then plain, round 1
            // plain then library.
            const bool first = (order == 0) == (round % 2 == 0);
            // Cleared before the clock starts, so both sides paint on an empty image and neither
            // pays for wiping it.
            image.clear(image.getBounds());
            const auto start = Clock::now();
            first ? library() : plain();
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (round > 0)
                (first ? libraryTime : plainTime) += elapsed;
        }
    }
    const double ratio = libraryTime / plainTime;
    std::cout << "drawable_bench drawables " << libraryTime << " ms, plain JUCE " << plainTime << " ms, ratio " << ratio
              << " (goal <= 1.3)\n";
    return nrv::bench::GoalMet(ratio <= 1.3) ? 0 : 1;
}
