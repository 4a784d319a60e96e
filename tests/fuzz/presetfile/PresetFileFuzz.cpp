// Arbitrary bytes as a preset file: never a crash; a refused file leaves the record as it was, and
// an accepted one saves and reads back to the same record.
#include "app/librarian/record/PresetFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using Velmora::TorvikRodaru::Preset;

bool Same(const Preset& a, const Preset& b)
{
    // Blocks are compared by content as well as by pointer: two nulls match, two blocks at
    // different addresses match when their contents do, and a null against a block does not.
    const bool sameData = a.data == b.data || (a.data != nullptr && b.data != nullptr && *a.data == *b.data);
    return a.name == b.name && a.path == b.path && a.type == b.type && a.characteristics == b.characteristics &&
           a.favourite == b.favourite && a.empty == b.empty && a.highlighted == b.highlighted &&
           a.deviceValue == b.deviceValue && a.dataSize == b.dataSize && sameData;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/nrv-presetfile-fuzz-" + std::to_string(::getpid()) + ".ovp";
    {
        // The inner scope closes the stream, so the bytes are flushed before the file is read by
        // path.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Non-default values in several fields, data included, let a refusal that overwrote part of
    // the record show up in the comparison.
    Preset preset;
    preset.name = "before";
    preset.path = "/tree/slot.ovp";
    preset.dataSize = 2;
    preset.data = std::make_shared<const Preset::Data>(Preset::Data{1, 2});
    const Preset before = preset;

    if (!Velmora::TorvikRodaru::ReadPreset(path, preset))
    {
        if (!Same(preset, before))
            std::abort();
    }
    else
    {
        // Same() compares the path too, so it is copied over; the other fields start at their
        // defaults and have to come from the saved file.
        Preset again;
        again.path = preset.path;
        if (!Velmora::TorvikRodaru::SavePreset(path, preset) || !Velmora::TorvikRodaru::ReadPreset(path, again) ||
            !Same(again, preset))
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
