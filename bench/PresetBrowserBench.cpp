// Painting a result list of 10,000 rows inside its zoomable viewport, beside a plain juce::ListBox
// painting the same visible rows with the same texts and font. Needs a display. Prints both in
// microseconds and the ratio (goal: at most 1.3).
// Then refilling a filter list with 200 names (entries, flow layout, refresh), beside a plain
// component that sets the texts of 200 reused juce::TextButtons and places them in rows by their
// text widths (goal: at most 1.5).
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/widgets/BaseWidgets.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kRows = 10000;
constexpr int kPaints = 200;

std::string Name(int i)
{
    return "Preset " + std::to_string(i);
}

class PlainModel : public juce::ListBoxModel
{
public:
    explicit PlainModel(juce::Font font)
        : mFont(std::move(font))
    {
    }
    int getNumRows() override { return kRows; }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool) override
    {
        const int m = static_cast<int>(static_cast<float>(width) * 0.05f);
        const int c = width / 2 - m;
        if (row % 2 == 0)
        {
            g.setColour(juce::Colour(0xff1d1d1d));
            g.fillRect(m, 0, width - 2 * m, height);
        }
        g.setFont(mFont);
        g.setColour(juce::Colour(0xffe0e0e0));
        g.drawText(Name(row), m + 10, 0, c, height, juce::Justification::centredLeft, false);
        g.drawText("Lead", c + 2 * m, 0, c, height, juce::Justification::centredLeft, false);
    }

private:
    juce::Font mFont;
};

constexpr int kNames = 200;
constexpr int kRefills = 200;

// Reused text buttons placed in rows as wide as their texts, as the filter list's flow does.
class PlainButtons : public juce::Component
{
public:
    explicit PlainButtons(juce::Font font)
        : mFont(std::move(font))
    {
        setSize(400, 40);
        for (int i = 0; i < kNames; ++i)
            addAndMakeVisible(mButtons.add(new juce::TextButton()));
    }
    void Fill(const std::vector<std::string>& names)
    {
        int x = getWidth();
        int row = -1;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            juce::TextButton& button = *mButtons[static_cast<int>(i)];
            const juce::String text = juce::String::fromUTF8(names[i].c_str());
            button.setButtonText(text);
            const int width = static_cast<int>(mFont.getStringWidthFloat(text) + 10.0f);
            if (x + width + 1 > getWidth())
            {
                ++row;
                x = 0;
            }
            button.setBounds(x, row * 21, width, 20);
            x += width + 1;
        }
        setSize(getWidth(), 1 + (row + 1) * 21);
    }

private:
    juce::Font mFont;
    juce::OwnedArray<juce::TextButton> mButtons;
};

// The refill of a filter list beside the plain buttons; the ratio.
double FilterListRatio()
{
    std::vector<std::string> names[2];
    for (int i = 0; i < kNames; ++i)
    {
        names[0].push_back("Pack " + std::to_string(i));
        names[1].push_back("Type " + std::to_string(i * 7));
    }
    const juce::Font font = AFont::GetInstance()->GetFont("DejaVuSans.ttf").withHeight(15.0f);
    SmartFilledComponentAttributes attributes;
    attributes.table = "Packs";
    attributes.column = "pi.pack";
    attributes.itemHeight = 20;
    attributes.backgroundColour = juce::Colour(0xff202020);
    attributes.activeColour = juce::Colour(0xffc0a000);
    SmartFilledComponent list("Packs Filter", attributes, nullptr);
    list.SetFont(font);
    list.setSize(400, 40);
    list.InitAfterAllGUILoaded(nullptr);
    std::vector<std::string> matching = names[0];
    matching.insert(matching.end(), names[1].begin(), names[1].end());
    list.SetMatchingNames(matching);
    PlainButtons plain(font);
    // Each side refills with the other set of names than its last round; the best round of each,
    // alternating, so a busy machine slows both alike.
    int listRound = 0;
    int plainRound = 0;
    const auto [ours, theirs] = nrv::bench::BestOfAlternating<std::micro>(
        kRefills, [] {}, [&] { list.SetItems(names[++listRound % 2], false, false); },
        [&] { plain.Fill(names[++plainRound % 2]); });
    const double ratio = ours / theirs;
    std::cout << "filter list refill of " << kNames << " names: " << ours << " us, juce::TextButtons: " << theirs
              << " us, ratio " << ratio << " (goal <= 1.5)\n";
    return ratio;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("presetbrowser_bench");
    const juce::File folder = juce::File::createTempFile("presetbrowser_bench");
    nrv::bench::CopyViewFonts(folder, juce::File(NRV_RESOURCES_DIR));
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    RegisterBaseWidgets();
    RegisterPresetBrowser();
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(R"(<rootnode><constants>
        <double name="BROWSER_LINE_HEIGHT" value="20"/><double name="BROWSER_FONTSIZE_TEXT" value="12"/>
        <string name="BROWSER_FONT" value="DejaVuSans.ttf"/>
        <string name="BROWSER_GLOB_COLOR_1" value="FFE0E0E0"/><string name="BROWSER_GLOB_COLOR_2" value="FF404040"/>
        <string name="BROWSER_GLOB_COLOR_3" value="FF202020"/><string name="BROWSER_GLOB_COLOR_6" value="FFFFFFFF"/>
        <string name="BROWSER_SPEC_COLOR_2" value="FFC0A000"/><string name="BROWSER_SPEC_COLOR_3" value="FF0060C0"/>
        <string name="BROWSER_SPEC_COLOR_4" value="FF303050"/></constants>
        <components x="0" y="0" w="400" h="400">
        <zoomablecomponent title="Z" x="0" y="0" w="400" h="400" attached_comp="PRL Body">
          <presetbrowserresultlist title="PRL Body" x="0" y="0" w="400" h="400"/>
        </zoomablecomponent></components></rootnode>)");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 400);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    auto* list = dynamic_cast<PresetBrowserResultList*>(builder->FindComponent("PRL Body"));
    auto* zoom = dynamic_cast<ZoomableComponent*>(builder->FindComponent("Z"));
    if (!built || list == nullptr || zoom == nullptr || list->GetViewport() == nullptr)
    {
        std::cout << "presetbrowser_bench: the view did not build\n";
        return 1;
    }
    std::vector<PresetBrowserResultList::Row> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({Name(i), "Lead", false, false});
    list->SetRows(rows);
    const int viewY = list->GetRowHeight() * (kRows / 2);
    zoom->GetViewport().setViewPosition(0, viewY);
    const juce::Rectangle<int> view = zoom->GetViewArea();

    PlainModel model(AFont::GetInstance()->GetFont("DejaVuSans.ttf").withHeight(12.0f));
    juce::ListBox plain("plain", &model);
    plain.setRowHeight(list->GetRowHeight());
    plain.setSize(view.getWidth(), view.getHeight());
    plain.getViewport()->setViewPosition(0, viewY);

    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    const double ours = nrv::bench::MedianTime<std::micro>(kPaints,
                                                           [&]
                                                           {
                                                               juce::Graphics g(image);
                                                               g.setOrigin(-view.getX(), -view.getY());
                                                               g.reduceClipRegion(view);
                                                               list->paint(g);
                                                           });
    const double theirs = nrv::bench::MedianTime<std::micro>(kPaints,
                                                             [&]
                                                             {
                                                                 juce::Graphics g(image);
                                                                 plain.paintEntireComponent(g, false);
                                                             });
    const double ratio = ours / theirs;
    std::cout << "result list paint of " << kRows << " rows: " << ours << " us, juce::ListBox: " << theirs
              << " us, ratio " << ratio << " (goal <= 1.3)\n";
    root.reset();
    builder.reset();
    const double filterRatio = FilterListRatio();
    return ratio <= 1.3 && filterRatio <= 1.5 ? 0 : 2;
}
