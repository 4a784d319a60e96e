// Arbitrary bytes as a MIDI configuration file, loaded (with a parameter-name converter) into the
// main and the fallback lists, then saved: never a crash or a write outside a table.
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/nrv-midiconfig-fuzz-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using namespace Velmora::JuceVelmoraLib;
    BasicMidiAssignmentManager::ReleaseInstance();
    BasicMidiAssignmentManager* manager = BasicMidiAssignmentManager::GetInstance();
    manager->LoadMIDIConfigs(path, false, [](const std::string& name) { return static_cast<int>(name.size()); });
    manager->LoadFallbackMIDIConfigs(path, nullptr);
    manager->SaveMIDIConfigs(path + ".out", "");
    std::remove(path.c_str());
    std::remove((path + ".out").c_str());
    return 0;
}
