// Rebuilding the template tree for a device with 200 templates and a 100-node item hierarchy
// (20,000 hierarchy rows plus the templates and headings), beside a plain juce::TreeView filled
// with the same number of bare items in the same shape (its openness kept across the fill, as the
// template tree keeps it). Prints the median time of each and their ratio. Goal: at most 2x the
// bare tree.
#include "bench/BareTreeItem.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"

#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/library/TemplateTreeView.h"
#include "app/model/Device.h"
#include "app/model/TemplateList.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kTemplates = 200;
constexpr int kFactoryTemplates = 20;
constexpr int kGroups = 10;
constexpr int kPerGroup = 9; // 10 groups of 9: 100 hierarchy nodes
const int kRounds = nrv::bench::Scaled(31);

using BareItem = nrv::bench::BareTreeItem;

// The names are made once, as the template tree keeps its hierarchy names between builds.
struct Names
{
    Names()
    {
        for (int t = 0; t < kTemplates; ++t)
            templates.add("Template " + juce::String(t));
        for (int g = 0; g < kGroups; ++g)
            groups.add("Group " + juce::String(g));
        for (int i = 0; i < kPerGroup; ++i)
            controls.add("Control " + juce::String(i));
    }
    juce::StringArray templates, groups, controls;
};

// The same shape as the template tree, without ids, labels or lookups.
void FillBare(juce::TreeViewItem& root, const Names& names)
{
    const juce::TreeViewItem::OpennessRestorer openness(root);
    root.clearSubItems();
    auto factory = std::make_unique<BareItem>("Factory Templates", false);
    auto user = std::make_unique<BareItem>("User Templates", false);
    for (int t = 0; t < kTemplates; ++t)
    {
        auto* row = new BareItem(names.templates[t], false);
        for (int g = 0; g < kGroups; ++g)
        {
            auto* group = new BareItem(names.groups[g], false);
            row->addSubItem(group);
            for (int i = 0; i < kPerGroup; ++i)
                group->addSubItem(new BareItem(names.controls[i], true));
        }
        (t < kFactoryTemplates ? factory : user)->addSubItem(row);
    }
    root.addSubItem(factory.release());
    root.addSubItem(user.release());
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double TimeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrepareDevice()
{
    nrv::Device& device = *nrv::Device::GetInstance();
    device.name = "BenchDevice";
    device.templateExtension = ".tpl";
    device.templates_name = "Templates";
    device.hierarchy.clear();
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kPerGroup; ++i)
            device.hierarchy.push_back({"Group " + std::to_string(g), "Control " + std::to_string(i)});

    const juce::File folder = nrv::kTemplatesDir().getChildFile("BenchDevice");
    for (int t = 0; t < kTemplates; ++t)
    {
        const juce::File file = (t < kFactoryTemplates ? folder.getChildFile("Factory") : folder)
                                    .getChildFile("Template " + juce::String(t) + ".tpl");
        file.getParentDirectory().createDirectory();
        file.replaceWithText("1_1 0\n");
    }
    nrv::TemplateList::GetInstance()->Rescan();
}
} // namespace

int main()
{
    const nrv::bench::ScopedDataRoot dataRoot;

    int status = 0;
    {
        juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
        juce::ScopedJuceInitialiser_GUI juce;
        PrepareDevice();
        if (nrv::TemplateList::GetInstance()->GetCount() != kTemplates)
        {
            std::printf("template files not found\n");
            status = 1;
        }

        juce::TreeView bare;
        bare.setRootItemVisible(false);
        bare.setSize(300, 600);
        BareItem bareRoot("Root", false);
        bare.setRootItem(&bareRoot);

        nrv::TemplateTreeView tree;
        tree.setSize(300, 600);
        tree.SetSelectedId(kTemplates / 2);
        tree.BuildTree(); // reads the hierarchy and opens the headings once

        const Names names;
        FillBare(bareRoot, names);
        bareRoot.getSubItem(0)->setOpen(true);
        bareRoot.getSubItem(1)->setOpen(true);

        // Rounds alternate, so that both sides see the same machine load.
        std::vector<double> bareTimes, treeTimes;
        for (int round = 0; round < kRounds; ++round)
        {
            bareTimes.push_back(TimeMs([&] { FillBare(bareRoot, names); }));
            treeTimes.push_back(TimeMs([&] { tree.BuildTree(); }));
        }
        const double bareMs = Median(bareTimes);
        const double treeMs = Median(treeTimes);
        const int rows = kTemplates * (1 + kGroups * (1 + kPerGroup));
        if (tree.FindItemById(rows - 1) == nullptr || tree.FindItemById(rows) != nullptr)
        {
            std::printf("the template tree does not hold %d rows\n", rows);
            status = 1;
        }
        std::printf("rows per build: %d (+2 headings)\n", rows);
        std::printf("plain juce::TreeView fill: %.2f ms\n", bareMs);
        std::printf("template tree rebuild:     %.2f ms\n", treeMs);
        const double ratio = treeMs / bareMs;
        std::printf("ratio: %.2fx (goal: at most 2x) %s\n", ratio, ratio <= 2.0 ? "OK" : "MISSED");
        if (!nrv::bench::GoalMet(ratio <= 2.0))
            status = 1;
        bare.setRootItem(nullptr);
        nrv::ReleaseAllSingletons();
    }
    return status;
}
