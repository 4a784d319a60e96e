#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the patch panel's element names known to the UI builder: "cablemanager", "cableinput" and
// "cableoutput".
void RegisterCableWidgets();
} // namespace Velmora::JuceVelmoraLib
