// Arbitrary file names through the key image name reader: a record, the not-well-formed error or
// the number reader's own exception, never a crash.
#include "app/core/Exception.h"
#include "uilibrary/widgets/Keyboard.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    try
    {
        Velmora::JuceVelmoraLib::ParseKeyImageName(name);
    }
    catch (const Velmora::CException&)
    {
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
