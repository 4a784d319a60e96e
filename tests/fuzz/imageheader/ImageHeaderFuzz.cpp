// Arbitrary bytes as a picture file whose size is read from its header: true or false, never a
// read past the end.
#include "uilibrary/look/VelmoraImageManager.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/nrv-imageheader-fuzz-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    int width = 0;
    int height = 0;
    Velmora::JuceVelmoraLib::VelmoraImageManager::GetImageFileSize(path, width, height);
    std::remove(path.c_str());
    return 0;
}
