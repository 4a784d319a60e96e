#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the extended widgets' element names known to the UI builder: "vocalfilter" and
// "xyparameterpin".
void RegisterExtendedWidgets();
} // namespace Velmora::JuceVelmoraLib
