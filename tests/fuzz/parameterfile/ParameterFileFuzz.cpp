// Arbitrary bytes as a parameter file loaded into the registry: true or false, never a crash or a
// read past what the file holds.
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/nrv-parameterfile-fuzz-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    using Velmora::JuceVelmoraLib::BasicParametersDescriptors;
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(path);
    for (const int id : registry->GetParamIds())
        registry->GetDescriptor(id);
    std::remove(path.c_str());
    return 0;
}
