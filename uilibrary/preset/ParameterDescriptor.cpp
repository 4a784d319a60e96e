/*
 * Manages a parameter's owned data block by swapping vectors, so the old storage goes with the
 * temporary.
 */
#include "uilibrary/preset/ParameterDescriptor.h"

#include <cstring>

namespace Velmora::JuceVelmoraLib
{
void ParameterDescriptor::SetData(const void* bytes, std::size_t size)
{
    std::vector<unsigned char> block(size, 0);
    if (bytes != nullptr && size != 0)
        std::memcpy(block.data(), bytes, size);
    mData.swap(block);
    mIsData = true;
}

void ParameterDescriptor::ClearData()
{
    // Swapping releases the capacity, which clear() may keep; mIsData stays true.
    if (mIsData)
        std::vector<unsigned char>().swap(mData);
}
} // namespace Velmora::JuceVelmoraLib
