// The template tree's actions through the template controller, with the Brask 8's description and
// its item hierarchy under every template, the list scrolled to its middle before each (as a user
// who dragged the thumb there) with the item hierarchy of the template there opened: a template
// imported, selected, renamed and deleted (by the command the Delete key, button and menu invoke)
// in the middle of the user's list; New, Save, Save As, a memory recalled into a new template and
// a memory dropped on the tree (the device answering at once); and a switch to the device. Each
// is timed until the tree has laid itself out and painted, with 10,000 and with 50,000 user
// templates (links to one file named "Kit 00001" onwards) beside the same actions with 100 in the
// same process, after a round at each size that is not timed (the first paint's fonts and glyphs
// are no part of an action). Prints the median time of each action at each size and the ratios.
// Goals: each action at 10,000 templates at most 5x its time at 100, and at 50,000 at most 25x,
// where work that follows the row count would take 100x and 500x. The device switch reads the
// whole folder and makes every row: its goals are 10,000 and 50,000 templates at most 5x the
// same count of bare rows (the folder read, and a plain juce::TreeView filled with the same
// rows in the same shape and laid out once) timed in the same process, where work that follows
// the square of the row count would take hundreds of times as long.
#include "bench/BareTreeItem.h"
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
#include "platform/Directory.h"
#include "platform/ScriptedModal.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const int kSmall = 100;
const int kSizes[] = {nrv::bench::Scaled(10000, 1000), nrv::bench::Scaled(50000, 2000)};
const double kGoals[] = {5.0, 25.0};
constexpr double kSwitchGoal = 5.0;
const int kRounds = nrv::bench::Scaled(5, 1);

enum Action
{
    kImport,
    kSelect,
    kRename,
    kDelete,
    kNew,
    kSave,
    kSaveAs,
    kRecall,
    kDrop,
    kSwitch,
    kActionCount
};
const char* const kActionNames[kActionCount] = {"import", "select", "rename", "delete", "new",
                                                "save",   "save as", "recall", "drop",  "switch"};

using Times = std::vector<double>[kActionCount];

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// The device answers at once: a recall leaves the values as they are, a store does nothing.
class InstantTransfers : public nrv::IMemoryTransfers
{
public:
    juce::Result RecallMemory(int, const ItemList&) override
    {
        ++recalls;
        return juce::Result::ok();
    }
    void StoreMemory(int, const ItemList&) override {}
    juce::ApplicationCommandTarget* GetCommandTarget() override { return nullptr; }

    int recalls = 0;
};

using BareItem = nrv::bench::BareTreeItem;

void CopyRows(const juce::TreeViewItem& source, juce::TreeViewItem& row)
{
    for (int i = 0; i < source.getNumSubItems(); ++i)
    {
        const juce::TreeViewItem& child = *source.getSubItem(i);
        auto* copy = new BareItem(child.getUniqueName(), child.getNumSubItems() == 0);
        row.addSubItem(copy);
        CopyRows(child, *copy);
    }
}

// What every way of showing the device's templates does at least, timed: the folder read, and a
// plain tree filled with the headings, a row for each file and under each a copy of the item
// hierarchy's rows, then laid out and painted.
double BareSwitch(const juce::File& folder, const juce::TreeViewItem& hierarchy, juce::Component& parent,
                  juce::Rectangle<int> bounds)
{
    const auto start = Clock::now();
    const std::vector<std::string> names = nrv::platform::ListDirectorySorted(folder.getFullPathName().toStdString());
    juce::TreeView tree;
    tree.setBounds(bounds);
    parent.addAndMakeVisible(tree);
    BareItem root("Root", false);
    tree.setRootItem(&root);
    tree.setRootItemVisible(false);
    auto* factory = new BareItem("Factory", false);
    auto* user = new BareItem("User", false);
    for (const std::string& name : names)
    {
        auto* row = new BareItem(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())), false);
        CopyRows(hierarchy, *row);
        user->addSubItem(row);
    }
    root.addSubItem(factory);
    root.addSubItem(user);
    factory->setOpen(true);
    user->setOpen(true);
    Settle(tree);
    const double ms = Milliseconds(start);
    tree.setRootItem(nullptr);
    parent.removeChildComponent(&tree);
    return ms;
}

class Bench
{
public:
    Bench()
    {
        controller.SetTemplateGroup(&templateGroup);
        controller.SetMemoryGroup(&memoryGroup);
        controller.SetCommunicationController(&transfers);
        nrv::Commands::GetInstance()->setFirstCommandTarget(&controller);
        templateGroup.setBounds(0, 0, 260, 700);
    }
    ~Bench() { nrv::Commands::GetInstance()->setFirstCommandTarget(nullptr); }

    juce::Component& Tree() { return tree(); }

    // The folder read and the bare rows, with this tree's item hierarchy.
    double Bare() { return BareSwitch(UserFolder(), tree().GetHierarchyRoot(), templateGroup, tree().getBounds()); }

    // The user folder holds `count` kits; the controller reads it as after a device change.
    void Fill(int count, const juce::File& source)
    {
        const juce::File folder = UserFolder();
        folder.createDirectory();
        // Links to one file: 50,000 copies of the Brask 8's template would fill a small disk.
        const std::filesystem::path original = source.getFullPathName().toStdString();
        for (int n = 1; n <= count; ++n)
        {
            const juce::File file = folder.getChildFile(KitName(n) + ".brk");
            std::error_code error;
            if (!file.existsAsFile())
                std::filesystem::create_hard_link(original, file.getFullPathName().toStdString(), error);
        }
        controller.UpdateForDevice(false);
        Settle(tree());
    }

    // One round of each action, each with the list scrolled to its middle first; the folder is
    // as before afterwards. False when an action did not do its work.
    bool Round(int count, const juce::File& source, const juce::File& elsewhere, Times& times)
    {
        nrv::TemplateList& list = *nrv::TemplateList::GetInstance();
        nrv::Editor& editor = *nrv::Editor::GetInstance();
        const juce::String copy = KitName(count / 2) + " copy";
        const juce::String renamed = KitName(count / 2) + " renamed";
        const juce::File imported = elsewhere.getChildFile(copy + ".brk");
        if (!source.copyFileTo(imported))
            return false;
        const auto timed = [&](Action action, const std::function<void()>& work)
        {
            ScrollToMiddle();
            const auto start = Clock::now();
            work();
            Settle(tree());
            times[action].push_back(Milliseconds(start));
        };

        // Import keeps the selection: the row of the template in the middle is in view.
        tree().SelectItem(list.GetFactoryCount() + count / 2 + 2, false);
        Settle(tree());
        bool ok = true;
        timed(kImport,
              [&] { controller.actionListenerCallback(nrv::LibraryMessage::MakeImport({imported.getFullPathName()})); });
        const int index = list.IndexOf(list.MakeUserTemplateFile(copy));
        ok &= index >= 0;
        timed(kSelect, [&] { tree().SelectItem(index, false); });
        ok &= controller.GetSelectedTemplateFile().GetName() == copy;
        timed(kRename, [&] { controller.actionListenerCallback(nrv::LibraryMessage::MakeRename(index, renamed)); });
        ok &= controller.GetSelectedTemplateFile().GetName() == renamed;
        modal.PressButton("Yes");
        // As the Delete key, the Delete button and the menu do: through the command manager, which
        // asks the controller whether the command is enabled first.
        timed(kDelete, [&] { ok &= Invoke(nrv::CommandIds::kDelete); });
        ok &= list.GetUserCount() == count && !list.MakeUserTemplateFile(renamed).GetFile().exists();
        imported.deleteFile();

        // Each action that makes a template leaves it selected, with its name editor asked for.
        const auto made = [&](const juce::String& name)
        {
            return controller.GetSelectedTemplateFile().GetName().startsWith(name) &&
                   list.GetUserCount() == ++count;
        };
        const int userCount = count;
        timed(kNew, [&] { ok &= Invoke(nrv::CommandIds::kNew); });
        ok &= made(nrv::PresetController::kNewTemplateName);
        editor.SetModified(true, false);
        timed(kSave, [&] { ok &= Invoke(nrv::CommandIds::kSave); });
        ok &= !editor.IsModified();
        timed(kSaveAs, [&] { ok &= Invoke(nrv::CommandIds::kSaveAs); });
        ok &= made(juce::String(nrv::PresetController::kNewTemplateName) + "_");
        timed(kRecall, [&] { ok &= controller.RecallMemoryToNewTemplate(1).isEmpty(); });
        ok &= made("Memory 1 ");
        const int recalls = transfers.recalls;
        timed(kDrop, [&] { controller.actionListenerCallback(nrv::LibraryMessage::MakeMemoryToTemplate("1", -1)); });
        ok &= made(nrv::PresetController::kNewTemplateName) && transfers.recalls == recalls + 1;
        // The recalled values count as edits: the next round's loads would ask about them.
        editor.SetModified(false, false);

        // What the actions made goes; the switch back to the device reads the folder as it was.
        for (const juce::File& file : UserFolder().findChildFiles(juce::File::findFiles, false, "*.brk"))
            if (!file.getFileName().startsWith("Kit "))
                file.deleteFile();
        ok &= SwitchTo("Kestrel49.json");
        timed(kSwitch, [&] { ok &= SwitchTo("Brask8.json"); });
        ok &= list.GetUserCount() == userCount;
        return ok;
    }

    static juce::File UserFolder()
    {
        return nrv::TemplateList::DeviceFolder(nrv::Device::GetInstance()->GetName());
    }

private:
    static bool Invoke(juce::CommandID command) { return nrv::Commands::GetInstance()->invokeDirectly(command, false); }

    // As the device selector does, without the device's own traffic.
    bool SwitchTo(const juce::String& description)
    {
        if (nrv::Device::GetInstance()->SetDevice(description).failed())
            return false;
        controller.UpdateForDevice(false);
        return true;
    }

    // As a user who dragged the list's thumb to the middle, with a template there opened: its
    // rows show in the view and are painted with the others.
    void ScrollToMiddle()
    {
        Settle(tree());
        juce::Viewport& viewport = *tree().getViewport();
        const int middle = (viewport.getViewedComponent()->getHeight() - viewport.getViewHeight()) / 2;
        viewport.setViewPosition(0, middle);
        if (juce::TreeViewItem* row = tree().getItemAt(tree().getHeight() / 2))
            OpenAll(*row);
        Settle(tree());
    }

    static void OpenAll(juce::TreeViewItem& item)
    {
        item.setOpen(true);
        for (int i = 0; i < item.getNumSubItems(); ++i)
            OpenAll(*item.getSubItem(i));
    }

    nrv::TemplateTreeView& tree() { return templateGroup.GetTreeView(); }

    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scopedModal{modal};
    InstantTransfers transfers;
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
        if (loaded.failed() || !source.existsAsFile())
        {
            std::printf("the Brask 8 is not loaded: %s\n", loaded.getErrorMessage().toRawUTF8());
            return 1;
        }
        const juce::File elsewhere = nrv::kResourcesDir().getSiblingFile("elsewhere");
        elsewhere.createDirectory();

        std::printf("hierarchy paths of the Brask 8: %d\n",
                    static_cast<int>(nrv::Device::GetInstance()->GetHierarchy().size()));
        Times small, large[2];
        std::vector<double> bare[2];
        {
            Bench bench;
            const auto measure = [&](int count, Times& times, std::vector<double>* bareTimes)
            {
                bench.Fill(count, source);
                Times untimed;
                for (int round = -1; round < kRounds && status == 0; ++round)
                {
                    if (!bench.Round(count, source, elsewhere, round < 0 ? untimed : times))
                        status = 1;
                    if (bareTimes != nullptr && round >= 0)
                        bareTimes->push_back(bench.Bare());
                }
            };
            measure(kSmall, small, nullptr);
            for (int size = 0; size < 2; ++size)
                measure(kSizes[size], large[size], &bare[size]);
        }
        const bool measured = status == 0;
        if (!measured)
            std::printf("an action did not do its work\n");
        // Every action's figures, also after one missed its goal.
        for (int action = 0; action < kActionCount && measured; ++action)
        {
            const double smallMs = Median(small[action]);
            std::printf("%-7s %5d: %8.2f ms", kActionNames[action], kSmall, smallMs);
            for (int size = 0; size < 2; ++size)
            {
                const double largeMs = Median(large[size][action]);
                const bool switching = action == kSwitch;
                const double ratio = largeMs / (switching ? Median(bare[size]) : smallMs);
                const double goal = switching ? kSwitchGoal : kGoals[size];
                std::printf("   %5d: %8.2f ms (%s %.2fx, goal %.1fx %s)", kSizes[size], largeMs,
                            switching ? "of bare rows" : "ratio", ratio, goal, ratio <= goal ? "OK" : "MISSED");
                if (!nrv::bench::GoalMet(ratio <= goal))
                    status = 1;
            }
            std::printf("\n");
        }
        for (int size = 0; size < 2 && measured; ++size)
            std::printf("bare rows %5d: %8.2f ms\n", kSizes[size], Median(bare[size]));
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        nrv::ReleaseAllSingletons();
    }
    return status;
}
