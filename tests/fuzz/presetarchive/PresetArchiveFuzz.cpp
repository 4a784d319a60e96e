// Arbitrary bytes as a preset file, read whole and as an identity for indexing: never a crash, a
// sanitizer report or an allocation sized by an unchecked length. Fuzz with a low
// -malloc_limit_mb (set below when not given).
#include "uilibrary/preset/PresetFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char limit[] = "-malloc_limit_mb=128";
    for (char* argument : arguments)
        if (std::strncmp(argument, "-malloc_limit_mb=", 17) == 0)
            return 0;
    arguments.push_back(limit);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // root/Instrument/Factory/Pack/Name, so the side-file lookup has its four elements.
    static const std::string root = "/tmp/nrv-presetarchive-fuzz-" + std::to_string(::getpid());
    static const std::string path = root + "/Instrument/Factory/Pack/Name";
    std::filesystem::create_directories(root + "/Instrument/Factory/Pack");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using namespace Velmora::JuceVelmoraLib;
    PresetData preset;
    LoadPresetFile(path, preset, true);
    PresetDataId id;
    ReadPresetData(path, id);
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return 0;
}
