// The template tree's actions through the template controller, with the Brask 8's description and
// its item hierarchy under every template: a template imported, selected, renamed and deleted (by
// the command the Delete key, button and menu invoke) near the end of the user's list, the tree
// scrolled to it with the item hierarchy of a template just above opened, each until the tree has
// laid itself out and painted. Timed with 10,000 user templates (copies named "Kit 00001" to
// "Kit 10000") beside the same actions with 100 in the same process, after a round at each size
// that is not timed (the first paint's fonts and glyphs are no part of an action). Prints the
// median time of each action at both sizes and their ratio. Goal: each action at 10,000 templates
// at most 5x its time at 100, where work that follows the row count would take 100x.
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/library/LibraryMessage.h"
#include "app/library/LibraryTreeView.h"
#include "app/library/MemoryGroup.h"
#include "app/library/PresetController.h"
#include "app/library/TemplateGroup.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"
#include "platform/ScriptedModal.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const int kSmall = 100;
const int kLarge = nrv::bench::Scaled(10000, 1000);
const int kRounds = nrv::bench::Scaled(9, 1);
constexpr double kGoal = 5.0;

const char* const kActions[] = {"import", "select", "rename", "delete"};
constexpr int kActionCount = 4;

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

juce::String KitName(int number)
{
    return "Kit " + juce::String(number).paddedLeft('0', 5);
}

// Delivers what the action posted (the tree's layout, a posted load) and what that posts in turn,
// then paints the tree as the window would.
void Settle(juce::Component& tree)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        auto delivered = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([delivered] { delivered->store(true); });
        while (!delivered->load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    tree.createComponentSnapshot(tree.getLocalBounds());
}

class Bench
{
public:
    Bench()
    {
        controller.SetTemplateGroup(&templateGroup);
        controller.SetMemoryGroup(&memoryGroup);
        nrv::Commands::GetInstance()->setFirstCommandTarget(&controller);
        templateGroup.setBounds(0, 0, 260, 700);
    }
    ~Bench() { nrv::Commands::GetInstance()->setFirstCommandTarget(nullptr); }

    // The user folder holds `count` kits; the controller reads it as after a device change.
    void Fill(int count, const std::string& text)
    {
        const juce::File folder = nrv::TemplateList::DeviceFolder(nrv::Device::GetInstance()->GetName());
        folder.createDirectory();
        for (int n = 1; n <= count; ++n)
        {
            const juce::File file = folder.getChildFile(KitName(n) + ".brk");
            if (!file.existsAsFile())
                file.replaceWithText(text);
        }
        controller.UpdateForDevice(false);
        // A user working near the end of the list has a template there opened: its rows show in
        // the view and are painted with the others.
        const int opened = nrv::TemplateList::GetInstance()->GetFactoryCount() + count - 8;
        if (nrv::ILibraryTreeViewItem* row = tree().FindItemById(opened))
            OpenAll(*row);
        Settle(tree());
    }

    // One round of each action on a template near the end of `count`; the list is as before
    // afterwards. False when an action did not do its work.
    bool Round(int count, const juce::File& source, const juce::File& elsewhere,
               std::vector<double> (&times)[kActionCount])
    {
        nrv::TemplateList& list = *nrv::TemplateList::GetInstance();
        const juce::String copy = KitName(count - 5) + " copy";
        const juce::String renamed = KitName(count - 5) + " renamed";
        const juce::File imported = elsewhere.getChildFile(copy + ".brk");
        if (!source.copyFileTo(imported))
            return false;

        // Import keeps the selection: the row of the template near the end is in view.
        tree().SelectItem(list.GetFactoryCount() + count - 3, false);
        Settle(tree());
        bool ok = true;
        times[0].push_back(Time(
            [&] { controller.actionListenerCallback(nrv::LibraryMessage::MakeImport({imported.getFullPathName()})); }));
        const int index = list.IndexOf(list.MakeUserTemplateFile(copy));
        ok &= index >= 0;
        times[1].push_back(Time([&] { tree().SelectItem(index, false); }));
        ok &= controller.GetSelectedTemplateFile().GetName() == copy;
        times[2].push_back(
            Time([&] { controller.actionListenerCallback(nrv::LibraryMessage::MakeRename(index, renamed)); }));
        ok &= controller.GetSelectedTemplateFile().GetName() == renamed;
        modal.PressButton("Yes");
        // As the Delete key, the Delete button and the menu do: through the command manager, which
        // asks the controller whether the command is enabled first.
        times[3].push_back(
            Time([&] { ok &= nrv::Commands::GetInstance()->invokeDirectly(nrv::CommandIds::kDelete, false); }));
        ok &= list.GetUserCount() == count && !list.MakeUserTemplateFile(renamed).GetFile().exists();
        imported.deleteFile();
        return ok;
    }

private:
    static void OpenAll(juce::TreeViewItem& item)
    {
        item.setOpen(true);
        for (int i = 0; i < item.getNumSubItems(); ++i)
            OpenAll(*item.getSubItem(i));
    }

    nrv::TemplateTreeView& tree() { return templateGroup.GetTreeView(); }

    double Time(const std::function<void()>& action)
    {
        const auto start = Clock::now();
        action();
        Settle(tree());
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scopedModal{modal};
    nrv::PresetController controller;
    nrv::TemplateGroup templateGroup{&controller};
    nrv::MemoryGroup memoryGroup{&controller};
};
} // namespace

int main()
{
    const nrv::bench::ScopedDataRoot dataRoot;

    int status = 0;
    {
        juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
        juce::ScopedJuceInitialiser_GUI juce;
        nrv::Look look;
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        const juce::File shipped(NRV_RESOURCES_DIR);
        nrv::InstallShippedResources(shipped, nrv::kResourcesDir());
        nrv::InstallFactoryTemplates(nrv::ShippedFactoryTemplatesDir(shipped), nrv::kTemplatesDir());
        const juce::Result loaded = nrv::Device::GetInstance()->SetDevice("Brask8.json");
        const juce::File source = shipped.getChildFile("templates/Brask 8/Default.brk");
        const std::string text = source.loadFileAsString().toStdString();
        if (loaded.failed() || text.empty())
        {
            std::printf("the Brask 8 is not loaded: %s\n", loaded.getErrorMessage().toRawUTF8());
            return 1;
        }
        const juce::File elsewhere = nrv::kResourcesDir().getSiblingFile("elsewhere");
        elsewhere.createDirectory();

        std::printf("hierarchy paths of the Brask 8: %d\n",
                    static_cast<int>(nrv::Device::GetInstance()->GetHierarchy().size()));
        std::vector<double> small[kActionCount], large[kActionCount];
        {
            Bench bench;
            for (const auto& [count, times] : {std::make_pair(kSmall, &small), std::make_pair(kLarge, &large)})
            {
                bench.Fill(count, text);
                std::vector<double> untimed[kActionCount];
                for (int round = -1; round < kRounds && status == 0; ++round)
                    if (!bench.Round(count, source, elsewhere, round < 0 ? untimed : *times))
                        status = 1;
            }
        }
        const bool measured = status == 0;
        if (!measured)
            std::printf("an action did not do its work\n");
        // Every action's figures, also after one missed its goal.
        for (int action = 0; action < kActionCount && measured; ++action)
        {
            const double smallMs = Median(small[action]);
            const double largeMs = Median(large[action]);
            const double ratio = largeMs / smallMs;
            std::printf("%-7s %5d templates: %8.2f ms   %5d templates: %8.2f ms   ratio %.2fx (goal: at most %.0fx) %s\n",
                        kActions[action], kSmall, smallMs, kLarge, largeMs, ratio, kGoal,
                        ratio <= kGoal ? "OK" : "MISSED");
            if (!nrv::bench::GoalMet(ratio <= kGoal))
                status = 1;
        }
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        nrv::ReleaseAllSingletons();
    }
    return status;
}
