// Arbitrary bytes read as a preset bundle, then, when they read, a fresh container of the same
// entries written: data or a clean exception, never a crash, a hang or a huge allocation.
#include "app/core/Exception.h"
#include "ziptool/ZipFile.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    Velmora::zip::ZipFile read;
    try
    {
        read.ReadFromStream(in);
    }
    catch (const Velmora::CException&)
    {
        return 0;
    }
    Velmora::zip::ZipFile copy;
    for (const auto& [name, content] : read.GetData())
    {
        std::istringstream stream(content);
        copy.AddFile(name, stream);
    }
    std::ostringstream out(std::ios::binary);
    copy.WriteToStream(out);
    return 0;
}
