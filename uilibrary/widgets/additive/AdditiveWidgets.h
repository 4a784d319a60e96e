#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the additive-synthesis widgets' element names known to the UI builder: "partialselector",
// "kbdrangeselector", "kbdruler", "AdditiveWaveformDisplay", "timesliceline", "timesliceselector"
// and "3dwavedisplay".
void RegisterAdditiveWidgets();
} // namespace Velmora::JuceVelmoraLib
