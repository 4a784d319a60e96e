#pragma once

// A preset tree in memory for the browsers' tests, benchmark and fuzz target: projects filled from a
// table of names and empty slots, every operation a browser asks of it written down as a text, and
// every selection it announced.
#include "app/librarian/IPresetTree.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test
{
class CountingPresetTree final : public Velmora::TorvikRodaru::IPresetTree,
                                 public Velmora::TorvikRodaru::IPresetTree::IListener
{
public:
    // `kind` 1 is the computer tree ("Comp"), 2 the device tree ("Devi"). The device tree has its
    // memory as its only project.
    explicit CountingPresetTree(int kind, int projects = 3)
        : IPresetTree(nullptr, kind)
    {
        for (int p = 0; p < (kind == kDeviceKind ? 1 : projects); ++p)
            AddNamed("P" + std::to_string(p));
        AddListener(this);
    }
    ~CountingPresetTree() override { RemoveListener(this); }

    // A project named `name` whose banks are "B<bank>" and presets "<name>-<bank>-<slot>"; the
    // slots of `empty` (bank * 16 + slot) stay empty, the ones of `highlighted` are highlighted.
    void AddNamed(const std::string& name, const std::set<int>& empty = {}, const std::set<int>& highlighted = {})
    {
        Projects().emplace_back();
        Project& project = Projects().back();
        project.name = name;
        for (int b = 0; b < kBankCount; ++b)
        {
            project.banks[b].name = "B" + std::to_string(b);
            for (int s = 0; s < kSlotCount; ++s)
            {
                Preset& preset = project.banks[b].presets[s];
                preset.name = name + "-" + std::to_string(b) + "-" + std::to_string(s);
                preset.empty = empty.count(b * kSlotCount + s) != 0;
                preset.highlighted = highlighted.count(b * kSlotCount + s) != 0;
            }
        }
    }

    void Load(const std::string&) override {}
    bool CopyPreset(int kind, IPresetTree& source, int sp, int sb, int ss, int tp, int tb, int ts, bool swap) override
    {
        calls.push_back("CopyPreset " + std::to_string(kind) + " " + source.GetName() + " " + Numbers({sp, sb, ss}) +
                        " -> " + Numbers({tp, tb, ts}) + (swap ? " swap" : " copy"));
        return Answer();
    }
    bool CopyBank(int kind, IPresetTree& source, int sp, int sb, int tp, int tb, bool swap) override
    {
        calls.push_back("CopyBank " + std::to_string(kind) + " " + source.GetName() + " " + Numbers({sp, sb}) + " -> " +
                        Numbers({tp, tb}) + (swap ? " swap" : " copy"));
        return Answer();
    }
    bool MovePreset(int project, int bank, int from, int to) override
    {
        calls.push_back("MovePreset " + Numbers({project, bank, from}) + " -> " + std::to_string(to));
        return true;
    }
    bool MoveBank(int project, int from, int to) override
    {
        calls.push_back("MoveBank " + Numbers({project, from}) + " -> " + std::to_string(to));
        return true;
    }
    bool IsEditable() const override { return GetKind() == kComputerKind; }
    int CreateProject(const std::string& name) override
    {
        calls.push_back("CreateProject " + name);
        if (!IsEditable())
            return -1;
        AddNamed("New project " + std::to_string(GetProjectCount()));
        return GetProjectCount() - 1;
    }
    bool Export(const std::filesystem::path&) override { return false; }
    bool Import(const std::filesystem::path&) override { return false; }
    bool DeleteProject(int project) override
    {
        calls.push_back("DeleteProject " + std::to_string(project));
        return IsEditable() && Answer() && RemoveProject(project);
    }
    bool RefreshPreset(int, int, int) override { return false; }
    bool StorePreset(const Preset&) override { return false; }

    void OnSelectionChanged(IPresetTree& tree) override
    {
        const Position at = tree.GetCurrentSelection();
        announced.push_back(Numbers({at.project, at.bank, at.slot}));
    }
    void OnTreeChanged(IPresetTree&) override {}

    bool Answer()
    {
        ClearFailure();
        if (refuse)
            SetFailure(refusal);
        return !refuse;
    }

    void NameBank(int project, int bank, const std::string& name) { Projects()[project].banks[bank].name = name; }

    // Tells the views that records were replaced, as the real trees do after each change.
    void Changed() { NotifyTreeChanged(); }
    // Moves the selection without telling anyone, as a tree does for a project it adds.
    void SelectQuietly(int project, int bank, int slot) { mSelection = Position{project, bank, slot}; }

    std::string Selection() const
    {
        const Position at = GetCurrentSelection();
        return Numbers({at.project, at.bank, at.slot});
    }
    void Forget()
    {
        calls.clear();
        announced.clear();
    }

    static std::string Numbers(std::initializer_list<int> values)
    {
        std::string text;
        for (int value : values)
            text += (text.empty() ? "" : ":") + std::to_string(value);
        return text;
    }

    std::vector<std::string> calls;
    // Copies, swaps and deletes fail (a synthesizer that is not there, a file system that
    // refuses), giving `refusal` as the reason.
    bool refuse = false;
    std::string refusal;
    // The selections the tree announced, "project:bank:slot".
    std::vector<std::string> announced;
};
} // namespace nrv::test
