// Arbitrary bytes as a preset index file: opening, the schema upgrade, a status read and a count
// never crash, and nothing is thrown but the connection's own error.
#include "uilibrary/presetdb/PresetDatabase.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/nrv-presetdb-fuzz-" + std::to_string(::getpid()) + ".db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try
    {
        using namespace Velmora::JuceVelmoraLib;
        PresetDatabase database(path, {"Velmora Host"}, "Velmora Host");
        std::string value;
        std::uint64_t timestamp = 0;
        database.ReadStatus("DBUpdate", value, timestamp);
        std::uint32_t count = 0;
        database.GetDatabase().QueryFirstNumber("SELECT COUNT(*) FROM Preset_Id", count);
    }
    catch (const Velmora::JuceVelmoraLib::DatabaseError&)
    {
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    return 0;
}
