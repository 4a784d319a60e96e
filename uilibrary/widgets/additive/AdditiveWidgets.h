#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the additive-synthesis widgets' element names known to the UI builder: "partialselector",
// "kbdrangeselector", "kbdruler" and "AdditiveWaveformDisplay".
void RegisterAdditiveWidgets();
} // namespace Velmora::JuceVelmoraLib
