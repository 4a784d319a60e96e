// Arbitrary bytes imported as a preset, a bank and a project archive into a fixture tree: never a
// crash or a sanitizer report, and an import that answers false leaves every fixture file as it was.
#include "app/librarian/ComputerPresetTree.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;
using Velmora::TorvikRodaru::ComputerPresetTree;

std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        std::string content = "/";
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files[entry.path().string()] = content;
    }
    return files;
}

struct Fixture
{
    fs::path root;
    std::unique_ptr<ComputerPresetTree> tree;
    std::map<std::string, std::string> files;

    void Build()
    {
        root = nrv::test::FuzzScratchFolder("librarianarchive") / "Local";
        std::error_code ignored;
        fs::remove_all(root, ignored);
        tree = std::make_unique<ComputerPresetTree>(nullptr);
        tree->Load(root.string());
        tree->CreateProject("F");
        tree->SetCurrentSelection(0, 1, 1);
        files = Snapshot(root);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every refused import is logged.
    nrv::fuzz::MuteStandardOutput();
    static Fixture fixture;
    if (!fixture.tree)
        fixture.Build();
    const fs::path scratch = nrv::test::FuzzScratchFolder("librarianarchive");
    for (const char* extension : {".ovpz", ".ovbz", ".ovprojz"})
    {
        const fs::path archive = scratch / (std::string("input") + extension);
        {
            std::ofstream file(archive, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        if (fixture.tree->Import(archive))
        {
            fixture.Build();
            continue;
        }
        if (Snapshot(fixture.root) != fixture.files)
            std::abort(); // a refused import changed the fixture
    }
    return 0;
}
