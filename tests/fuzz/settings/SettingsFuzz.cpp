// Arbitrary bytes as the settings file. Reading a setting must leave a sound settings file; a
// file that was not sound is kept beside it byte for byte and never turns auto-update on.
#include "app/core/ProgramFolders.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
// The program's data root for the run: the settings file lives below it.
const std::filesystem::path& DataRoot()
{
    static const std::filesystem::path& root = []() -> const std::filesystem::path& {
        const std::filesystem::path& folder = nrv::test::FuzzScratchFolder("settings");
        ::setenv("NORVANE_DATA_ROOT", folder.c_str(), 1);
        return folder;
    }();
    return root;
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::fuzz::MuteStandardOutput();

    DataRoot();
    const std::filesystem::path file = nrv::kPreferencesFile().getFullPathName().toStdString();
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }

    const juce::String autoUpdate = nrv::ReadSetting(nrv::kAutoUpdateKey);
    nrv::ReadSetting(nrv::kFirmwareDefaultPathKey);
    nrv::ReadSetting(nrv::kDiagnosticModeKey);

    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path() == file)
            continue;
        if (entry.path().filename().string().rfind("nrvu.pref.damaged-", 0) != 0 || ReadAll(entry.path()) != input)
            abort();
        ++kept;
    }
    if (kept > 1)
        abort();
    if (kept == 1)
    {
        if (autoUpdate != nrv::kAutoUpdateDisabled)
            abort();
        if (juce::parseXMLIfTagMatches(juce::File(file.string()), "PROPERTIES") == nullptr)
            abort();
    }
    else if (ReadAll(file) != input)
        abort();

    // A sound file stays as it is when read again.
    const std::string settled = ReadAll(file);
    nrv::ReadSetting(nrv::kAutoUpdateKey);
    if (ReadAll(file) != settled)
        abort();
    return 0;
}
