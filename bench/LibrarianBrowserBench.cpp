// The librarian's preset browser over a tree of 200 projects: showing a selection in list mode
// (three lists refilled and three rows selected), beside three plain juce::ListBoxes showing and
// selecting the same rows (goal: at most 2); then a full repaint of its grid into an image, beside a
// plain component filling 256 rectangles and drawing the same lines (goal: at most 2). Best of
// alternating rounds, in microseconds, with the ratios. Needs a display.
#include "app/librarian/PresetBrowser.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "tests/app/librarian/CountingPresetTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::TorvikRodaru;

namespace
{
// Runs two comparisons one after the other on a single browser, first in list mode and then in
// grid mode. In the first, both sides read the same preset tree and derive project, bank and
// preset from a shared step counter. In the second, both sides paint into one image of the grid's
// size. Each comparison yields a ratio, and both must reach the goal for a zero exit code.
constexpr int kProjects = 200;
const int kRounds = nrv::bench::Scaled(15);

class PlainModel final : public juce::ListBoxModel
{
public:
    int getNumRows() override { return static_cast<int>(names.size()); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        if (selected)
            g.fillAll(juce::Colours::blue);
        g.drawText(names[static_cast<std::size_t>(row)], 0, 0, width, height, juce::Justification::centredLeft);
    }

    std::vector<juce::String> names;
};

// Three lists, each refilled from the tree and selected as the browser does.
struct PlainLists
{
    // At 20 pixels a row and 320 pixels of height, each list shows 16 rows at once; the 200
    // projects need scrolling.
    PlainLists()
    {
        for (auto* list : {&projects, &banks, &presets})
        {
            list->setRowHeight(20);
            list->setSize(120, 320);
        }
        projects.setModel(&projectNames);
        banks.setModel(&bankNames);
        presets.setModel(&presetNames);
    }

    static void Fill(PlainModel& model, juce::ListBox& list, const std::vector<std::string>& names)
    {
        model.names.clear();
        for (const std::string& name : names)
            model.names.push_back(juce::String(name));
        // The list box keeps its own row count. It must be refreshed before selectRow, which would
        // otherwise check the row against the previous count.
        list.updateContent();
    }

    // Goes from project to bank to preset, because the bank names depend on the project and the
    // preset names on both.
    void Show(const IPresetTree& tree, int project, int bank, int preset)
    {
        Fill(projectNames, projects, tree.GetProjectNames());
        projects.selectRow(project);
        Fill(bankNames, banks, tree.GetBankNames(project));
        banks.selectRow(bank);
        Fill(presetNames, presets, tree.GetPresetNames(project, bank));
        presets.selectRow(preset);
    }

    // The list boxes hold plain pointers to these models. Members are destroyed in reverse order,
    // so declaring the models first keeps them alive until the lists are gone.
    PlainModel projectNames;
    PlainModel bankNames;
    PlainModel presetNames;
    juce::ListBox projects;
    juce::ListBox banks;
    juce::ListBox presets;
};

// The grid's cells and lines, drawn by one component.
class PlainGrid final : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        // Sixteen columns of cells plus a strip on the left that takes the remainder of the
        // division: a width of 175 gives columns of 10 and a strip of 15. The bottom 20 pixels
        // stay outside the cells.
        const int column = getWidth() / 17;
        const int row = (getHeight() - 20) / 16;
        const int left = getWidth() - 16 * column;
        g.setColour(juce::Colour(32, 32, 32));
        g.fillRect(left, 0, getWidth() - left, getHeight() - 20);
        for (int b = 0; b < 16; ++b)
            for (int p = 0; p < 16; ++p)
            {
                // The darker colour falls on diagonals, 52 of the 256 cells.
                g.setColour((b + p) % 5 == 0 ? juce::Colour(104, 88, 88) : juce::Colour(177, 177, 177));
                g.fillRect(left + p * column, b * row, column, row);
            }
        // Lines come after the cells, which would otherwise paint over them. Every fourth line is
        // lighter.
        for (int p = 0; p < 16; ++p)
        {
            g.setColour(p % 4 == 0 ? juce::Colour(88, 88, 88) : juce::Colour(52, 52, 52));
            g.drawVerticalLine(left + p * column, 0.0f, static_cast<float>(getHeight() - 20));
        }
        for (int b = 1; b < 16; ++b)
        {
            g.setColour(b % 4 == 0 ? juce::Colour(88, 88, 88) : juce::Colour(52, 52, 52));
            g.drawHorizontalLine(b * row, 0.0f, static_cast<float>(getWidth()));
        }
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::test::CountingPresetTree tree(IPresetTree::kComputerKind, kProjects);
    PresetBrowser browser("Browser", &tree, nullptr);
    browser.setSize(600, 375);
    browser.SetDisplayMode(PresetBrowser::kListMode);
    PlainLists plain;

    int step = 0;
    const auto next = [&step] { ++step; };
    // 37 and 16 share no factor, so 16 successive steps visit all 16 indices, and 53 does the same
    // for the 200 projects. Step 1 selects project 53, bank 8 and preset 12.
    const auto at = [&step](int salt) { return (step * 37 + salt) % 16; };
    const auto [show, plainShow] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds * 4, next, [&] { browser.ShowSelection((step * 53) % kProjects, at(3), at(7)); },
        [&] { plain.Show(tree, (step * 53) % kProjects, at(3), at(7)); });

    browser.SetDisplayMode(PresetBrowser::kGridMode);
    PresetBrowserMatrix& grid = browser.GetGrid();
    PlainGrid plainGrid;
    plainGrid.setSize(grid.getWidth(), grid.getHeight());
    // Each timed body creates its own Graphics on this image, so both sides carry that cost.
    juce::Image image(juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    const auto [paint, plainPaint] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {},
        [&]
        {
            juce::Graphics g(image);
            grid.paintEntireComponent(g, true);
        },
        [&]
        {
            juce::Graphics g(image);
            plainGrid.paintEntireComponent(g, true);
        });

    const double showRatio = show / plainShow;
    const double paintRatio = paint / plainPaint;
    std::cout << "librarian_browser_bench ShowSelection " << show << " us, plain lists " << plainShow << " us, ratio "
              << showRatio << " (goal <= 2)\n";
    std::cout << "librarian_browser_bench grid repaint " << paint << " us, plain component " << plainPaint
              << " us, ratio " << paintRatio << " (goal <= 2)\n";
    return nrv::bench::GoalMet(showRatio <= 2.0 && paintRatio <= 2.0) ? 0 : 1;
}
