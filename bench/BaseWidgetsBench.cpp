// Painting 200 icon buttons (an image, an icon glyph and a text) built by the basic builder into an
// image, beside 200 plain juce::Components whose paint() makes the same Graphics calls with the
// same image, fonts and texts. Needs a display. Prints both in milliseconds and the ratio.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/widgets/BaseWidgets.h"
#include "uilibrary/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kButtons = 200;
constexpr int kPaints = 20;
constexpr int kWidth = 80;
constexpr int kHeight = 24;

const juce::String kGlyph = juce::String::charToString(static_cast<juce::juce_wchar>(0xE905));

// What an icon button draws, made of the same calls.
class PlainIconButton : public juce::Component
{
public:
    PlainIconButton(juce::Image image, juce::Font textFont, juce::Font iconFont, int iconWidth)
        : mImage(std::move(image))
        , mTextFont(std::move(textFont))
        , mIconFont(std::move(iconFont))
        , mIconWidth(iconWidth)
    {
    }

    void paint(juce::Graphics& g) override
    {
        g.drawImage(mImage, getLocalBounds().toFloat());
        {
            juce::Graphics::ScopedSaveState state(g);
            g.setColour(juce::Colours::white);
            g.setFont(mTextFont);
            g.drawText("Play", mIconWidth + 8, 0, getWidth() - mIconWidth - 8, getHeight(),
                       juce::Justification::centred, false);
        }
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(juce::Colours::white);
        g.setFont(mIconFont);
        g.drawText(kGlyph, 0, 0, mIconWidth, getHeight(), juce::Justification::centredRight, false);
    }

private:
    juce::Image mImage;
    juce::Font mTextFont;
    juce::Font mIconFont;
    int mIconWidth;
};

std::string Description()
{
    std::string text = "<rootnode><components x=\"0\" y=\"0\" w=\"800\" h=\"480\">";
    for (int i = 0; i < kButtons; ++i)
        text += "<icon-button title=\"B" + std::to_string(i) + "\" x=\"" + std::to_string(i % 10 * kWidth) + "\" y=\"" +
                std::to_string(i / 10 * kHeight) + "\" w=\"" + std::to_string(kWidth) + "\" h=\"" +
                std::to_string(kHeight) +
                "\" img-off=\"pics/key.png\" bg-color=\"0\" text=\"Play\" text-color=\"ffffffff\" "
                "icon-font=\"Velmora.ttf\" icon-text=\"&#xE905;\" icon-fontsize=\"16\"/>";
    return text + "</components></rootnode>";
}

// One round: kPaints paints of the whole tree into an image.
double PaintRound(juce::Component& root, juce::Image& canvas)
{
    return nrv::bench::MedianTime<std::milli>(1,
                                              [&]
                                              {
                                                  for (int i = 0; i < kPaints; ++i)
                                                  {
                                                      juce::Graphics g(canvas);
                                                      root.paintEntireComponent(g, false);
                                                  }
                                              });
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("base_widgets_bench");
    const juce::File folder = juce::File::createTempFile("base_widgets_bench");
    folder.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(folder.getChildFile("fonts/DejaVuSans.ttf"));
    juce::File(NRV_RESOURCES_DIR)
        .getChildFile("fonts/NorvaneIcons.ttf")
        .copyFileTo(folder.getChildFile("fonts/NorvaneIcons.ttf"));
    juce::Image key(juce::Image::ARGB, kWidth, kHeight, true);
    key.clear(key.getBounds(), juce::Colours::darkslategrey);
    key.clear({4, 4, kWidth - 8, kHeight - 8}, juce::Colours::orange.withAlpha(0.6f));
    {
        const juce::File file = folder.getChildFile("pics/key.png");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(key, stream);
    }
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(Description());
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    RegisterBaseWidgets();

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(800, 480);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    auto* first = dynamic_cast<Button*>(builder->FindComponent("B0"));
    if (!built || first == nullptr)
    {
        std::cout << "base_widgets_bench: the view did not build\n";
        return 1;
    }

    const SIconAttributes& icon = first->GetIconAttributes();
    juce::Component plain("Plain");
    plain.setSize(800, 480);
    std::vector<std::unique_ptr<PlainIconButton>> buttons;
    for (int i = 0; i < kButtons; ++i)
    {
        buttons.push_back(std::make_unique<PlainIconButton>(*first->FindImage("img-off"), first->GetFont(),
                                                            icon.mIconFont, icon.mIconWidth));
        buttons.back()->setBounds(i % 10 * kWidth, i / 10 * kHeight, kWidth, kHeight);
        plain.addAndMakeVisible(*buttons.back());
    }

    // Rounds alternate, so a machine that slows down or speeds up meanwhile weighs on both sides alike.
    juce::Image canvas(juce::Image::ARGB, 800, 480, true);
    std::vector<double> ourRounds;
    std::vector<double> plainRounds;
    for (int round = 0; round < 15; ++round)
    {
        ourRounds.push_back(PaintRound(*root, canvas));
        plainRounds.push_back(PaintRound(plain, canvas));
    }
    const double ours = Median(ourRounds);
    const double baseline = Median(plainRounds);
    root.reset();
    builder.reset();
    folder.deleteRecursively();
    const double ratio = ours / baseline;
    std::cout << "base_widgets_bench icon buttons " << ours << " ms, plain " << baseline << " ms (" << kButtons
              << " components, " << kPaints << " paints), ratio " << ratio << " (goal <= 1.2)\n";
    return ratio <= 1.2 ? 0 : 1;
}
