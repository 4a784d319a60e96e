#pragma once

#include <string>

namespace Velmora::TorvikRodaru
{
// One preset found by the filter panel: where it lives in the computer tree and what the result
// list shows of it.
struct FilterResultEntry
{
    int project = 0;
    int bank = 0;
    int preset = 0;
    std::string typeName; // empty for a type outside the table
    std::string name;
};
} // namespace Velmora::TorvikRodaru
