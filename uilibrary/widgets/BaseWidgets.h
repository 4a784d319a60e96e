#pragma once

namespace Velmora::JuceVelmoraLib
{
// Makes the base widgets' element names known to the UI builder: "button", "icon-button",
// "buttoncontrolled", "icon-buttoncontrolled", "circularbutton", "toplevel" and "window".
void RegisterBaseWidgets();
} // namespace Velmora::JuceVelmoraLib
