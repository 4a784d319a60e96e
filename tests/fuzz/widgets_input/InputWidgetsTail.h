#pragma once

#include <string>

namespace nrv::fuzz
{
// The run time of the input widgets under an arbitrary text: as a combobox display order, as the
// text of a box of each data type (plain and bound) and as bytes read back as parameter data.
// Nothing may crash or throw other than the display order's own errors, which it catches.
void RunInputWidgetsTail(const std::string& text);
} // namespace nrv::fuzz
