// Arbitrary bytes as a template file. A failed load leaves every value as it was; a load that
// succeeds keeps the key set, and the text written from what it loaded loads back unchanged.
#include "app/model/TemplateFile.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
const std::filesystem::path& Folder() { return nrv::test::FuzzScratchFolder("template"); }

nrv::ValueMap StartValues()
{
    nrv::ValueMap values;
    for (const char* key : {"1_0", "1_1", "2_0", "12_3", "40_7_2", "99_0"})
        values.emplace(key, 17);
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::fuzz::MuteStandardOutput();

    const std::filesystem::path path = Folder() / "Fuzz.nrvt";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const nrv::TemplateFile record(juce::File(path.string()), "Tester", false);
    const nrv::ValueMap start = StartValues();
    nrv::ValueMap values = start;
    if (record.Load(values).isNotEmpty())
    {
        if (values != start)
            abort();
        return 0;
    }
    if (values.size() != start.size())
        abort();
    for (const auto& [key, value] : start)
        if (values.count(key) != 1)
            abort();
    // Written plainly rather than through Save, whose syncs to disk would slow every run.
    {
        const std::string text = record.MakeText(values);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    nrv::ValueMap reloaded = start;
    if (record.Load(reloaded).isNotEmpty() || reloaded != values)
        abort();
    return 0;
}
