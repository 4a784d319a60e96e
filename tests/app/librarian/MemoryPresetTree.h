#pragma once

// A preset tree held in memory for tests and benchmarks: they fill its projects themselves, and it
// refuses every change a browser or panel asks of it.
#include "app/librarian/IPresetTree.h"

#include <filesystem>
#include <string>

namespace nrv::test
{
class MemoryPresetTree : public Velmora::TorvikRodaru::IPresetTree
{
public:
    explicit MemoryPresetTree(int kind = kComputerKind)
        : IPresetTree(nullptr, kind)
    {
    }

    void Load(const std::string&) override {}
    bool CopyPreset(int, IPresetTree&, int, int, int, int, int, int, bool) override { return false; }
    bool CopyBank(int, IPresetTree&, int, int, int, int, bool) override { return false; }
    bool MovePreset(int, int, int, int) override { return false; }
    bool MoveBank(int, int, int) override { return false; }
    bool IsEditable() const override { return true; }
    int CreateProject(const std::string&) override { return 0; }
    bool Export(const std::filesystem::path&) override { return false; }
    bool Import(const std::filesystem::path&) override { return false; }
    bool DeleteProject(int) override { return false; }
    bool RefreshPreset(int, int, int) override { return false; }
    bool StorePreset(const Velmora::TorvikRodaru::Preset&) override { return false; }

    using IPresetTree::Projects;
};
} // namespace nrv::test
