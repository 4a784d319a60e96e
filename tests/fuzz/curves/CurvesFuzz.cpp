// Arbitrary curve texts through the curve factory: a text is refused with the factory's own
// exception, or its curve maps every grid position to a finite value both ways.
#include "app/core/Exception.h"
#include "basictools/Mapping.h"
#include "basictools/PotardMapping.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        const Velmora::MappingTools::Mapping mapping(-5.0f, 20.0f, text, -1);
        for (int i = 0; i <= 64; ++i)
        {
            const float position = static_cast<float>(i) / 64.0f;
            const float value = mapping.FromNormalized(position);
            if (!std::isfinite(value) || std::isnan(mapping.ToNormalized(value)))
                std::abort();
        }
        mapping.GetValueText(mapping.FromNormalized(0.5f));
    }
    catch (const Velmora::CException&)
    {
    }
    return 0;
}
