// Arbitrary file names through the eight-position keyboard's key image name reader: an entry whose
// position can index the arrays of eight, or the not-well-formed error; nothing else.
#include "app/core/Exception.h"
#include "uilibrary/widgets/extended/EightPositionsKeyboard.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    try
    {
        const Velmora::JuceVelmoraLib::KeyImageNameEntry entry = Velmora::JuceVelmoraLib::ReadKeyImageName(name);
        if (entry.mPosition < 1 || entry.mPosition > 8 || entry.mX < 0)
            std::abort();
    }
    catch (const Velmora::CException&)
    {
    }
    return 0;
}
