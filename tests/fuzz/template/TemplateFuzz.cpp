// Arbitrary bytes as a template file. A failed load leaves every value as it was; a load that
// succeeds keeps the key set, and the text written from what it loaded loads back unchanged.
// Checked against fields, a load gives every key a value its field allows, and what it wrote
// loads back with nothing to say.
#include "app/model/Field.h"
#include "app/model/TemplateFile.h"
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
const std::filesystem::path& Folder() { return nrv::test::FuzzScratchFolder("template"); }

// One field per key of the start values, in their order: ranges, a list beyond its range, a
// single value without a list (no range given).
const std::vector<const nrv::Field*>& Fields()
{
    static const auto* fields = []
    {
        static nrv::FieldTable table;
        const char* const json[] = {
            R"({"id": 1, "minValue": 0, "maxValue": 127, "defaultValue": 64})",
            R"({"id": 2, "minValue": -5, "maxValue": 5})",
            R"({"id": 3, "minValue": 0, "maxValue": 1, "list": [{"str": "Off", "val": 0}, {"str": "X", "val": 300}]})",
            R"({"id": 4, "minValue": 0, "maxValue": 0})",
            R"({"id": 5, "minValue": 1, "maxValue": 16, "defaultValue": 16})",
            R"({"id": 6, "minValue": 10, "maxValue": 2})"};
        for (const char* text : json)
        {
            const nrv::Field field(juce::JSON::parse(text), table);
            table.emplace(field.GetId(), field);
        }
        // Key order: 12_3, 1_0, 1_1, 2_0, 40_7_2, 99_0.
        return new std::vector<const nrv::Field*>{&table.at(1), &table.at(2), &table.at(3),
                                                  &table.at(4), &table.at(5), &table.at(6)};
    }();
    return *fields;
}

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
    const nrv::TemplateRules rules{&Fields(), nullptr};
    nrv::ValueMap checked = start;
    nrv::TemplateReadNotes notes;
    if (record.Load(checked, rules, notes).isNotEmpty())
    {
        if (checked != start)
            abort();
    }
    else
    {
        std::size_t index = 0;
        for (const auto& [key, value] : checked)
            if (Fields()[index++]->ClampToRange(value) != value)
                abort();
        const nrv::TemplateFile written(juce::File((Folder() / "Checked.nrvt").string()), "Tester", false);
        {
            const std::string text = written.MakeText(checked);
            std::ofstream file(Folder() / "Checked.nrvt", std::ios::binary | std::ios::trunc);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        nrv::ValueMap again = start;
        if (written.Load(again, rules, notes).isNotEmpty() || again != checked || !notes.IsEmpty())
            abort();
    }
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
