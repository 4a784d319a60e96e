// Arbitrary drag texts dropped on the librarian's preset browsers over counting trees: the input's
// lines are a drag description, a source path and a target path text, and its first byte picks the
// shown selection. Parsing, the drop rule, drops, reorders and the views' drag handling refuse or
// ignore what they cannot use: never a crash, an exception or a sanitizer report.
#include "tests/app/librarian/CountingPresetTree.h"

#include "app/librarian/DragDescription.h"
#include "app/librarian/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Velmora::TorvikRodaru;

namespace
{
struct Browsers
{
    Browsers()
    {
        computer.SetPartner(&device);
        device.SetPartner(&computer);
        computer.setSize(360, 375);
        device.setSize(240, 375);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    nrv::test::CountingPresetTree computerTree{IPresetTree::kComputerKind};
    nrv::test::CountingPresetTree deviceTree{IPresetTree::kDeviceKind};
    PresetBrowser computer{"Computer", &computerTree, nullptr};
    PresetBrowser device{"Device", &deviceTree, nullptr};
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (lines.size() < 3)
    {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    lines.resize(3);
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Browsers* const browsers = new Browsers();
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0];
    const std::vector<std::string> lines = Lines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string& description = lines[0];
    const std::string& source = lines[1];
    const std::string& target = lines[2];

    const DragDescription parts = ParseDragDescription(description);
    const int level = GetDragType(parts.kind);
    PresetBrowser& browser = (pick & 1) != 0 ? browsers->device : browsers->computer;
    browser.SetDisplayMode((pick & 2) != 0 ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
    juce::ModifierKeys::currentModifiers =
        (pick & 4) != 0 ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys();
    // Selections in and out of range: -1 to 17.
    browser.ShowSelection((pick >> 3) % 4 - 1, (pick >> 5) * 3 - 1, pick % 19 - 1);
    browser.SetDragPath(level);

    browser.CanDrop(parts.treeName, PresetBrowser::SplitPath(source), PresetBrowser::SplitPath(target));
    browser.DropBank(parts, source);
    browser.DropPreset(parts, parts.position);
    browser.Reorder(level, source, pick % 18);
    const juce::String text(juce::String::fromUTF8(description.data(), static_cast<int>(description.size())));
    for (PresetBrowserListBox* list : {&browser.GetProjectList(), &browser.GetBankList(), &browser.GetPresetList()})
    {
        list->GetInsertIndex(text, target, pick % 17, pick);
        const juce::DragAndDropTarget::SourceDetails details(juce::var(text), nullptr, {pick % 120, pick});
        if (list->isInterestedInDragSource(details))
        {
            list->itemDragMove(details);
            list->itemDropped(details);
            list->itemDragExit(details);
        }
    }
    PresetBrowserMatrix& grid = browser.GetGrid();
    const juce::DragAndDropTarget::SourceDetails details(juce::var(text), nullptr, {pick, pick});
    if (grid.isInterestedInDragSource(details))
    {
        grid.itemDragMove(details);
        grid.itemDropped(details);
        grid.itemDragExit(details);
    }
    browsers->computerTree.Forget();
    browsers->deviceTree.Forget();
    return 0;
}
