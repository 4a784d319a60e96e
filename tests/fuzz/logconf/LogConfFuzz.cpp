// Arbitrary bytes as a log configuration file: reading must end and never crash.
#include "app/core/Log.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::fuzz::MuteStandardOutput();

    static const std::string path = "/tmp/nrv-logconf-fuzz-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CLog* log = CSingleton<CLog>::GetInstance();
    // The override keeps whatever file name the input names from being created.
    log->ReadConfiguration(path, "/dev/null");
    log->IsEnabled("midi", CLog::kInfo);
    std::remove(path.c_str());
    return 0;
}
