#pragma once

// Computed numbers turned into ints. A float or double converted to an int it does not fit is
// undefined, and descriptions, registries and files give any number, NaN and infinities included.
namespace Velmora::Numbers
{
// Truncated toward zero and held inside the int range; 0 for NaN.
int TruncateToInt(double value);
// Two ints added, held inside the int range: a description may give a size of INT_MAX pixels.
int SaturatingSum(int a, int b);
} // namespace Velmora::Numbers
